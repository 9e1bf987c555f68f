// Evaluating request texts with an embedded CPython interpreter, as the
// host's Python thread does for the eval blocks of a PLC program.
#pragma once

#include <string>

struct _object;

namespace qxhost {

// One namespace of an interpreter shared by the whole process. Texts are
// evaluated in it one after another, so names bound by one text are there
// for the next. Any thread may evaluate; each call takes the interpreter's
// lock for its own length only.
class python_evaluator {
public:
    python_evaluator();
    ~python_evaluator();
    python_evaluator(const python_evaluator &) = delete;
    python_evaluator &operator=(const python_evaluator &) = delete;

    // The reply to text: str() of its value when it is an expression;
    // otherwise it runs as statements and the reply is str() of the last
    // statement's value when that is an expression, else "None". An
    // exception gives "TypeName: message". Text that is not UTF-8 is read
    // as Latin-1; the reply is UTF-8.
    std::string evaluate(const std::string &text);

    // Makes an evaluation in progress on another thread end at its next
    // Python step, with the reply "KeyboardInterrupt"; does nothing when
    // none is in progress. A wait inside a C function (time.sleep, a
    // blocking read) ends first.
    void interrupt();

private:
    _object *namespace_;
    // The interpreter's id of the thread evaluating, 0 when none is;
    // changed and read only with the interpreter's lock held.
    unsigned long evaluating_ = 0;
};

} // namespace qxhost
