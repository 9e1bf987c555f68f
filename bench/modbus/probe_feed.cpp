/*
 * A thread moves samples from the debug session to the server until it is stopped or the session
 * returns no sample.
 */
#include "probe_feed.h"

namespace bench {

probe_feed::probe_feed(qxhost::deliverable &probe,
                       qxhost::modbus_server &server, uint8_t unit_id)
    : session_(probe)
{
    for (const qxhost::variable_info &variable : probe.description().variables)
        session_.watch(variable.name);
    session_.apply();
    thread_ = std::thread([this, &server, unit_id] {
        while (!stopping_) {
            auto sample = session_.next_sample();
            if (!sample)
                return;
            server.publish(unit_id, *sample);
            // Counted after publishing, so a count above zero means that the server has a sample.
            ++published_;
        }
    });
}

probe_feed::~probe_feed() { stop(); }

void probe_feed::stop()
{
    stopping_ = true;
    if (thread_.joinable())
        thread_.join();
    session_.close();
}

} // namespace bench
