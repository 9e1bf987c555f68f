// One client's connection: waits for its requests with a timeout (so that
// stop and the idle limit are seen), checks each against the unit's map
// and answers from the unit's image or after handing its writes over.
#include "service/modbus/modbus_request.h"
#include "service/modbus/modbus_server_state.h"

#include <modbus/modbus.h>
#include <net.h>

#include <cerrno>
#include <chrono>
#include <vector>

namespace qxhost {

namespace {

constexpr int poll_ms = 100;

using clock = std::chrono::steady_clock;

// The request's own bytes: the header (MBAP) and the protocol data unit.
struct request {
    const uint8_t *bytes;
    int length;
    int header;
};

modbus_mapping_t mapping_over(const register_image &image)
{
    modbus_mapping_t mapping{};
    auto *bits = const_cast<uint8_t *>(image.bits.data());
    auto *registers = const_cast<uint16_t *>(image.registers.data());
    mapping.nb_bits = mapping.nb_input_bits =
        static_cast<int>(image.bits.size());
    mapping.start_bits = mapping.start_input_bits = image.bit_base;
    mapping.nb_registers = mapping.nb_input_registers =
        static_cast<int>(image.registers.size());
    mapping.start_registers = mapping.start_input_registers =
        image.register_base;
    mapping.tab_bits = mapping.tab_input_bits = bits;
    mapping.tab_registers = mapping.tab_input_registers = registers;
    return mapping;
}

void log_refused(modbus_server::state &server, const modbus_client &client,
                 const modbus_unit &unit, const modbus_verdict &verdict,
                 const std::string &reason, modbus_exception exception)
{
    server.say("modbus: refused write from " + client.peer + " to unit " +
               std::to_string(unit.id) + " (" + unit.name + "): function " +
               std::to_string(verdict.function) + " address " +
               std::to_string(verdict.address) + ": " + reason + " (" +
               modbus_exception_name(exception) + ")");
}

void answer_read(modbus_t *context, const request &req, modbus_unit_state &unit)
{
    const std::shared_ptr<const register_image> image = unit.current();
    if (!image) {
        modbus_reply_exception(context, req.bytes, modbus_server_device_busy);
        return;
    }
    modbus_mapping_t mapping = mapping_over(*image);
    modbus_reply(context, req.bytes, req.length, &mapping);
}

// Hands the writes over; the reply echoes the request, built by libmodbus
// over scratch tables that cover exactly the written addresses.
void answer_write(modbus_server::state &server, const modbus_client &client,
                  modbus_t *context, const request &req,
                  modbus_unit_state &unit, const modbus_verdict &verdict)
{
    try {
        if (!unit.unit.write)
            throw std::runtime_error("this unit takes no writes");
        unit.unit.write(verdict.values);
    } catch (const std::exception &e) {
        log_refused(server, client, unit.unit, verdict, e.what(),
                    modbus_server_device_failure);
        modbus_reply_exception(context, req.bytes,
                               modbus_server_device_failure);
        return;
    }
    std::vector<uint8_t> bits(verdict.count);
    std::vector<uint16_t> registers(verdict.count);
    modbus_mapping_t scratch{};
    scratch.nb_bits = scratch.nb_registers = verdict.count;
    scratch.start_bits = scratch.start_registers = verdict.address;
    scratch.tab_bits = bits.data();
    scratch.tab_registers = registers.data();
    modbus_reply(context, req.bytes, req.length, &scratch);
}

void answer(modbus_server::state &server, const modbus_client &client,
            modbus_t *context, const request &req)
{
    modbus_unit_state *unit = server.unit(req.bytes[req.header - 1]);
    if (!unit) {
        modbus_reply_exception(context, req.bytes,
                               modbus_gateway_path_unavailable);
        return;
    }
    const modbus_verdict verdict = check_modbus_request(
        unit->unit.map,
        {req.bytes + req.header, static_cast<size_t>(req.length - req.header)});
    if (verdict.exception != modbus_ok) {
        if (verdict.write)
            log_refused(server, client, unit->unit, verdict, verdict.reason,
                        verdict.exception);
        modbus_reply_exception(context, req.bytes, verdict.exception);
    } else if (verdict.write) {
        answer_write(server, client, context, req, *unit, verdict);
    } else {
        answer_read(context, req, *unit);
    }
}

// The MBAP length counts the unit id and the PDU. When it says more than
// libmodbus read (a function it does not know carries data), the rest is
// thrown away rather than taken for the next request.
bool whole_frame(const request &req)
{
    const int declared = req.bytes[4] << 8 | req.bytes[5];
    return declared == req.length - (req.header - 1);
}

// Why the loop ended, for the log; empty while it goes on.
std::string serve_one(modbus_server::state &server, modbus_client &client,
                      modbus_t *context, uint8_t *buffer)
{
    const int length = modbus_receive(context, buffer);
    if (length < 0)
        return errno == ECONNRESET
                   ? "disconnected"
                   : std::string("dropped: ") + modbus_strerror(errno);
    if (length == 0)
        return "";
    const request req{buffer, length, modbus_get_header_length(context)};
    if (length <= req.header)
        return "";
    answer(server, client, context, req);
    if (!whole_frame(req))
        modbus_flush(context);
    return "";
}

} // namespace

void serve_modbus_client(modbus_server::state &server, modbus_client &client)
{
    modbus_t *context = modbus_new_tcp("127.0.0.1", 0);
    std::string ended = "dropped: out of memory";
    if (context) {
        modbus_set_socket(context, client.socket);
        // Once a request has begun, its bytes must follow promptly.
        modbus_set_indication_timeout(context, 0, 500000);
        modbus_set_byte_timeout(context, 0, 200000);
        std::vector<uint8_t> buffer(MODBUS_TCP_MAX_ADU_LENGTH);
        const auto idle = std::chrono::seconds(server.settings.idle_timeout_s);
        auto last = clock::now();
        ended.clear();
        while (ended.empty()) {
            if (server.stopping) {
                ended = "closed: the server stops";
                break;
            }
            const int ready = plat_net_wait_readable(client.socket, poll_ms);
            if (ready < 0) {
                ended = "dropped: the connection failed";
            } else if (ready == 0) {
                if (clock::now() - last >= idle)
                    ended = "closed after " +
                            std::to_string(server.settings.idle_timeout_s) +
                            " s without a request";
            } else {
                ended = serve_one(server, client, context, buffer.data());
                last = clock::now();
            }
        }
        modbus_close(context);
        modbus_free(context);
    } else {
        plat_net_close(client.socket);
    }
    // Counted out before the line is logged, so that whoever reads the
    // line finds the place free.
    client.done = true;
    server.say("modbus: client " + client.peer + " " + ended);
}

} // namespace qxhost
