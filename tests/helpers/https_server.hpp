#pragma once
// Shared by the test folders: include as "helpers/https_server.hpp".
// Starts tests/helpers/https_server.py on 127.0.0.1 over a folder of the
// test (certificate, port file, request log and answer script live there),
// hands out its addresses, its trust anchor and the requests it logged, and
// stops it on destruction.

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>
#include <sys/wait.h>
#include <unistd.h>

#include "helmdeck/platform/https_client.hpp"
#include "helmdeck/support/file_io.hpp"

struct LoggedRequest {
    std::string method;
    std::string path;  // with its query
    nlohmann::json headers;
};

class LoopbackHttpsServer {
public:
    // `script` is the answer script (see https_server.py); `static_root`,
    // when given, is served for paths the script does not name.
    explicit LoopbackHttpsServer(std::filesystem::path folder, const nlohmann::json& script = nlohmann::json::object(),
                                 std::filesystem::path static_root = {})
        : folder_(std::move(folder)), static_root_(std::move(static_root)) {
        std::filesystem::create_directories(folder_);
        set_script(script);
        start();
    }
    ~LoopbackHttpsServer() { stop(); }
    LoopbackHttpsServer(const LoopbackHttpsServer&) = delete;
    LoopbackHttpsServer& operator=(const LoopbackHttpsServer&) = delete;

    // Replaces the answer script; the next request reads it.
    void set_script(const nlohmann::json& script) { helmdeck::write_file_atomic(folder_ / "script.json", script.dump()); }

    std::string origin() const { return "https://127.0.0.1:" + std::to_string(port_); }
    std::string url(const std::string& path) const { return origin() + path; }
    int port() const { return port_; }
    std::filesystem::path ca_file() const { return folder_ / "cert.pem"; }
    helmdeck::TestTrustAnchor trust_anchor() const { return {ca_file()}; }

    // Every request logged so far, in arrival order.
    std::vector<LoggedRequest> requests() const {
        std::vector<LoggedRequest> out;
        std::ifstream in(folder_ / "requests.log");
        std::string line;
        while (std::getline(in, line)) {
            if (line.empty()) continue;
            const auto entry = nlohmann::json::parse(line);
            out.push_back({entry.value("method", ""), entry.value("path", ""), entry.value("headers", nlohmann::json::object())});
        }
        return out;
    }
    std::vector<std::string> request_paths() const {
        std::vector<std::string> out;
        for (const auto& r : requests()) out.push_back(r.path);
        return out;
    }
    void clear_log() const {
        std::error_code ec;
        std::filesystem::remove(folder_ / "requests.log", ec);
    }

    // Stops the server (it can be started again with start()).
    void stop() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }

    void start() {
        if (pid_ > 0) return;
        std::error_code ec;
        std::filesystem::remove(folder_ / "port", ec);
        const std::string python = std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
        const std::string script_py =
            (std::filesystem::path(HELMDECK_FIXTURES_DIR).parent_path() / "helpers" / "https_server.py").string();
        std::vector<std::string> args = {python, script_py, "--dir", folder_.string(), "--script",
                                         (folder_ / "script.json").string()};
        if (!static_root_.empty()) {
            args.push_back("--root");
            args.push_back(static_root_.string());
        }
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        const std::string log = (folder_ / "server.err").string();
        pid_ = ::fork();
        if (pid_ < 0) throw std::runtime_error("cannot start the loopback server");
        if (pid_ == 0) {
            std::FILE* err = std::freopen(log.c_str(), "w", stderr);
            (void)err;
            ::execvp(argv[0], argv.data());
            ::_exit(127);
        }
        // Bounded wait for the port file.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            if (auto text = helmdeck::try_read_file(folder_ / "port"); text && !text->empty()) {
                port_ = std::stoi(*text);
                return;
            }
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                throw std::runtime_error("the loopback server ended at start: " +
                                         helmdeck::try_read_file(log).value_or(""));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        stop();
        throw std::runtime_error("the loopback server did not listen within 30 s");
    }

private:
    std::filesystem::path folder_;
    std::filesystem::path static_root_;
    pid_t pid_ = -1;
    int port_ = 0;
};
