/*
 * Finds the content tools in the build folder and runs one through the shell, collecting its exit
 * code, standard output and standard error. RunTool builds a command with every piece
 * single-quoted and redirects both output streams into two files in the scratch folder. It waits
 * for the tool to finish, reads both files back, and deletes them.
 */
#pragma once

// Runs the content tools (lorvane-pack, lorvane-content) built beside the tests. Header-only:
// the build folder comes from the including test executable's LORVANE_BINARY_DIR.

#include <boost/filesystem.hpp>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace lorvane::test {

// exitCode keeps -1 when the tool did not exit normally; out and err hold the captured bytes as
// written.
struct ToolRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

inline boost::filesystem::path PackToolPath() {
    return boost::filesystem::path(LORVANE_BINARY_DIR) / "Tools" / "lorvane_pack" / "lorvane-pack";
}

inline boost::filesystem::path ContentToolPath() {
    return boost::filesystem::path(LORVANE_BINARY_DIR) / "Tools" / "lorvane_content" /
           "lorvane-content";
}

// Arguments are passed through the shell in single quotes; `scratch` receives the output files.
inline ToolRun RunTool(const boost::filesystem::path& program,
                       const std::vector<std::string>& arguments,
                       const boost::filesystem::path& scratch) {
    // Each embedded quote closes the quoted string, adds an escaped quote and reopens, so it's
    // becomes 'it'\''s'. Any text then reaches the tool as one argument.
    auto quote = [](const std::string& text) {
        std::string quoted = "'";
        for (char c : text) {
            quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
        }
        return quoted + "'";
    };
    const boost::filesystem::path outPath = scratch / "tool.out";
    const boost::filesystem::path errPath = scratch / "tool.err";
    std::string command = quote(program.string());
    for (const std::string& argument : arguments) {
        command += " " + quote(argument);
    }
    // Standard input comes from /dev/null, so a tool that reads input gets end of file at once
    // instead of waiting.
    command += " >" + quote(outPath.string()) + " 2>" + quote(errPath.string()) + " </dev/null";
    // std::system blocks until the shell returns and yields a wait status, not the exit code
    // itself.
    const int status = std::system(command.c_str());
    auto slurp = [](const boost::filesystem::path& path) {
        std::ifstream in(path.string(), std::ios::binary);
        // If a file is missing, the stream fails and this returns an empty string.
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    ToolRun run;
    // A tool killed by a signal is reported as -1.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = slurp(outPath);
    run.err = slurp(errPath);
    // Every run reuses the same two file names in scratch, so runs sharing a scratch folder must
    // not overlap. A failure to delete them is ignored.
    boost::system::error_code ignored;
    boost::filesystem::remove(outPath, ignored);
    boost::filesystem::remove(errPath, ignored);
    return run;
}

// Only lorvane-pack has a shortcut here; lorvane-content is run by passing ContentToolPath to
// RunTool.
inline ToolRun RunPackTool(const std::vector<std::string>& arguments,
                           const boost::filesystem::path& scratch) {
    return RunTool(PackToolPath(), arguments, scratch);
}

} // namespace lorvane::test
