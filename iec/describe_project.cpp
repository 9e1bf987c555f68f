// Build-time tool: writes a deliverable's project description, the list of
// its variable indices with names and types, from the program's declaration.
// Built for the build machine with the program header forced in (its
// declaration names the program: qx_program, qx_program_name) and
// QX_DELIVERABLE defined.

#include <cstdio>
#include <string>
#include <vector>

#define QX_TEXT(x) #x
#define QX_NAME_OF(x) QX_TEXT(x)

namespace {

class describer {
public:
    explicit describer(std::FILE *out) : out_(out) {}

    template <class Tag> void variable(const char *name, bool declared_retained)
    {
        std::fprintf(out_,
                     "%s    {\"index\": %u, \"name\": \"%s%s\", \"type\": "
                     "\"%s\", \"type_code\": %u, \"retained\": %s}",
                     index_ ? ",\n" : "", index_, prefix().c_str(), name,
                     Tag::name, Tag::code,
                     declared_retained ? "true" : "false");
        ++index_;
    }

    void enter(const char *name) { path_.emplace_back(name); }
    void leave() { path_.pop_back(); }

private:
    std::string prefix() const
    {
        std::string text;
        for (const std::string &part : path_)
            text += part + ".";
        return text;
    }

    std::FILE *out_;
    unsigned index_ = 0;
    std::vector<std::string> path_;
};

} // namespace

int main(int argc, char **argv)
{
    std::FILE *out = argc > 1 ? std::fopen(argv[1], "w") : stdout;
    if (!out) {
        std::perror(argv[1]);
        return 1;
    }
    static qx_program instance;
    std::fprintf(out,
                 "{\n  \"deliverable\": \"%s\",\n  \"program\": \"%s\",\n"
                 "  \"variables\": [\n",
                 QX_NAME_OF(QX_DELIVERABLE), qx_program_name);
    describer visitor(out);
    qx_visit(visitor, instance);
    std::fprintf(out, "\n  ]\n}\n");
    return std::fclose(out) == 0 ? 0 : 1;
}
