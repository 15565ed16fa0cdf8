// Runs one of the tools as a process and collects what it wrote.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace toolrun {

struct Result {
    int status = -1;  // exit status; -1 when the process did not exit normally (a signal)
    std::string out;
    std::string err;
};

inline std::string quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) {
        if (c == '\'')
            q += "'\\''";
        else
            q += c;
    }
    return q + "'";
}

inline std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The outputs go through files in scratch: simple, and nothing can fill a pipe and block.
inline Result run(const std::string& tool, const std::vector<std::string>& args,
                  const std::filesystem::path& scratch) {
    std::string cmd = quoted(tool);
    for (const auto& a : args) cmd.append(" ").append(quoted(a));
    const auto out = scratch / "tool.out";
    const auto err = scratch / "tool.err";
    cmd += " >" + quoted(out.string()) + " 2>" + quoted(err.string()) + " </dev/null";
    const int raw = std::system(cmd.c_str());
    Result r;
    if (raw != -1 && WIFEXITED(raw)) r.status = WEXITSTATUS(raw);
    // The shell reports a child killed by a signal as 128 + the signal.
    if (r.status > 128) r.status = -1;
    r.out = slurp(out);
    r.err = slurp(err);
    return r;
}

inline size_t lineCount(const std::string& s) {
    size_t n = 0;
    for (char c : s) n += c == '\n';
    return n;
}

}  // namespace toolrun
