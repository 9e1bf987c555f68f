/*
 * Runs request texts in one CPython interpreter per process and turns results and exceptions alike
 * into reply strings. The first python_evaluator starts the interpreter and loads the Python
 * rules; each evaluator then owns a namespace dictionary, which evaluate() hands to the shared
 * reply function. The interpreter's lock guards this state. evaluate() takes it for the whole
 * call, but the interpreter lets it go between steps of running Python code, which is how
 * interrupt() gets in from another thread.
 */
#include "python/python_eval.h"

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <mutex>

namespace qxhost {

namespace {

// The evaluation rules, in Python, kept in a dictionary of their own so that
// they never show in the evaluation namespace. reply() takes the request's
// bytes and answers with the reply's bytes; it lets no exception out.
constexpr const char *rules_source = R"(
import ast

def _value(text, names):
    try:
        code = compile(text, '<plc>', 'eval')
    except SyntaxError:
        code = None
    if code is not None:
        return eval(code, names)
    tree = ast.parse(text, '<plc>', 'exec')
    last = None
    if tree.body and isinstance(tree.body[-1], ast.Expr):
        last = ast.Expression(tree.body.pop().value)
    exec(compile(tree, '<plc>', 'exec'), names)
    return None if last is None else eval(compile(last, '<plc>', 'eval'), names)

def _describe(error):
    try:
        message = str(error)
    except BaseException:
        message = ''
    name = type(error).__name__
    return f'{name}: {message}' if message else name

def reply(source, names):
    try:
        text = source.decode('utf-8')
    except UnicodeDecodeError:
        text = source.decode('latin-1')
    try:
        result = str(_value(text, names))
    except BaseException as error:
        result = _describe(error)
    return result.encode('utf-8', 'backslashreplace')
)";

// An owned reference, set once by start_interpreter() and kept from then on; null when the rules
// did not load, which evaluate() checks.
PyObject *reply_function = nullptr;

// Starts the interpreter without its signal handlers (Ctrl-C stays the
// host's) and leaves its lock free for whichever thread evaluates next.
void start_interpreter()
{
    PyConfig config;
    PyConfig_InitPythonConfig(&config);
    config.install_signal_handlers = 0;
    config.parse_argv = 0;
    config.write_bytecode = 0;
    const PyStatus status = Py_InitializeFromConfig(&config);
    PyConfig_Clear(&config);
    if (PyStatus_Exception(status))
        Py_ExitStatusException(status);
    PyObject *rules = PyDict_New();
    PyDict_SetItemString(rules, "__builtins__", PyEval_GetBuiltins());
    PyObject *done = PyRun_String(rules_source, Py_file_input, rules, rules);
    if (!done)
        PyErr_Print();
    Py_XDECREF(done);
    reply_function = PyDict_GetItemString(rules, "reply");
    // The lookup only lends its reference, so one is taken before rules is released. The function
    // holds the dictionary as its globals, which keeps _value and _describe reachable.
    Py_XINCREF(reply_function);
    Py_DECREF(rules);
    // The starting thread still holds the lock here; without this release, PyGILState_Ensure() on
    // another thread would wait for good.
    PyEval_SaveThread();
}

void start_interpreter_once()
{
    static std::once_flag started;
    // A thread that constructs an evaluator during the start waits here until the start is
    // complete.
    std::call_once(started, start_interpreter);
}

// Holds the interpreter's lock for one scope.
class interpreter_lock {
public:
    interpreter_lock() : state_(PyGILState_Ensure()) {}
    ~interpreter_lock() { PyGILState_Release(state_); }
    interpreter_lock(const interpreter_lock &) = delete;
    interpreter_lock &operator=(const interpreter_lock &) = delete;

private:
    PyGILState_STATE state_;
};

std::string bytes_of(PyObject *bytes)
{
    return std::string(PyBytes_AS_STRING(bytes),
                       static_cast<size_t>(PyBytes_GET_SIZE(bytes)));
}

} // namespace

python_evaluator::python_evaluator()
{
    start_interpreter_once();
    interpreter_lock lock;
    namespace_ = PyDict_New();
    PyDict_SetItemString(namespace_, "__builtins__", PyEval_GetBuiltins());
    PyObject *name = PyUnicode_FromString("__main__");
    PyDict_SetItemString(namespace_, "__name__", name);
    Py_DECREF(name);
}

python_evaluator::~python_evaluator()
{
    interpreter_lock lock;
    // Functions defined by the texts refer back to this dictionary as their globals. Clearing it
    // breaks those cycles, which dropping our reference alone would leave.
    PyDict_Clear(namespace_);
    Py_DECREF(namespace_);
}

std::string python_evaluator::evaluate(const std::string &text)
{
    if (!reply_function)
        return "SystemError: the evaluation rules did not load";
    interpreter_lock lock;
    // The size is passed along, so zero bytes in the text survive; decoding is left to reply().
    PyObject *source = PyBytes_FromStringAndSize(
        text.data(), static_cast<Py_ssize_t>(text.size()));
    evaluating_ = PyThread_get_thread_ident();
    PyObject *reply = PyObject_CallFunctionObjArgs(reply_function, source,
                                                   namespace_, nullptr);
    evaluating_ = 0;
    Py_DECREF(source);
    // No exception may stay pending when the lock is released, so the failure path clears it.
    if (!reply || !PyBytes_Check(reply)) {
        Py_XDECREF(reply);
        PyErr_Clear();
        return "SystemError: the interpreter gave no reply";
    }
    std::string result = bytes_of(reply);
    Py_DECREF(reply);
    return result;
}

void python_evaluator::interrupt()
{
    interpreter_lock lock;
    // The exception is only scheduled here; the evaluating thread raises it once it has the lock
    // back.
    if (evaluating_)
        PyThreadState_SetAsyncExc(evaluating_, PyExc_KeyboardInterrupt);
}

} // namespace qxhost
