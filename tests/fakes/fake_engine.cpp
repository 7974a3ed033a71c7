// A scripted tunnel engine for the fault cases. Started like the real one
// ("xray run -c PATH"); its behaviour is the object under the key "fake" of that config,
// or else the JSON text of the environment variable TAMRIK_FAKE_ENGINE:
//   "record":        path of a file that receives {"argv": [...], "cwd": "..."}
//   "flood_bytes":   first, that many bytes of mixed output in pieces of "flood_piece"
//                    bytes, its lines alternating standard output and standard error
//   "writes":        then [{"fd": 1 or 2, "text": "..." or "hex": "c3a9", "delay_ms": n}, ...]
//   "listen":        open the port of the inbound tagged "proxy-in" (default true)
//   "listen_delay_ms": wait that long before opening it
//   "exit_after_ms": exit after that long with "exit_code" (default 1); else run on
//   "ignore_term":   ignore the termination signal
#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <nlohmann/json.hpp>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using json = nlohmann::ordered_json;
using Clock = std::chrono::steady_clock;

namespace {

void writeAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n <= 0)
            return;
        data += n;
        size -= size_t(n);
    }
}

std::string fromHex(const std::string& hex) {
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(char(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

void flood(long long total, size_t piece) {
    // Mixed output: plain lines, Cyrillic text and the engine's error markers. Each line
    // goes whole to one stream (alternating), written in pieces that may end inside a
    // character.
    const std::string lines[] = {
        "2026/12/20 04:00:00 [Info] [1234] proxy/http: request to Method [CONNECT] host "
        "[example.org:443]\n",
        "2026/12/20 04:00:01 [Warning] соединение с сервером прервано, повтор через секунду\n",
        "2026/12/20 04:00:02 [Error] app/proxyman/outbound: Failed to process outbound traffic\n"};
    long long written = 0;
    for (size_t i = 0; written < total; ++i) {
        const std::string& line = lines[i % 3];
        const int fd = i % 2 == 0 ? 1 : 2;
        for (size_t at = 0; at < line.size() && written < total;) {
            const size_t n = std::min({piece, line.size() - at, size_t(total - written)});
            writeAll(fd, line.data() + at, n);
            at += n;
            written += n;
        }
    }
}

int listenOn(int port) {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    const int one = 1;
    ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(uint16_t(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(s, 16) != 0) {
        std::fprintf(stderr, "[Error] fake engine: Failed to listen on port %d\n", port);
        std::exit(1);
    }
    return s;
}

int proxyPort(const json& config) {
    if (config.contains("inbounds") && config["inbounds"].is_array())
        for (const auto& in : config["inbounds"])
            if (in.is_object() && in.value("tag", "") == "proxy-in" && in.contains("port"))
                return in["port"].get<int>();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    std::string configPath;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "-c")
            configPath = argv[i + 1];
    json config = json::object();
    if (!configPath.empty()) {
        std::ifstream in(configPath);
        try {
            config = json::parse(in);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "main: failed to read config files: %s\n", e.what());
            return 23;
        }
    }
    json fake = json::object();
    if (config.is_object() && config.contains("fake"))
        fake = config["fake"];
    else if (const char* env = std::getenv("TAMRIK_FAKE_ENGINE"); env && *env)
        fake = json::parse(env);

    if (fake.value("ignore_term", false))
        std::signal(SIGTERM, SIG_IGN);

    if (fake.contains("record")) {
        json rec{{"argv", json::array()}, {"cwd", std::filesystem::current_path().string()}};
        for (int i = 0; i < argc; ++i)
            rec["argv"].push_back(argv[i]);
        std::ofstream(fake["record"].get<std::string>()) << rec.dump();
    }

    const auto began = Clock::now();
    if (fake.contains("flood_bytes"))
        flood(fake["flood_bytes"].get<long long>(), fake.value("flood_piece", size_t(61)));
    if (fake.contains("writes"))
        for (const auto& w : fake["writes"]) {
            if (w.contains("delay_ms"))
                std::this_thread::sleep_for(std::chrono::milliseconds(w["delay_ms"].get<int>()));
            const std::string bytes = w.contains("hex") ? fromHex(w["hex"].get<std::string>())
                                                        : w.value("text", std::string());
            writeAll(w.value("fd", 1), bytes.data(), bytes.size());
        }

    const long exitAfter = fake.value("exit_after_ms", -1L);
    auto remaining = [&]() -> int {
        if (exitAfter < 0)
            return -1;
        const auto gone =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - began).count();
        return int(std::max<long>(0, exitAfter - gone));
    };

    int server = -1;
    const int port = proxyPort(config);
    if (fake.value("listen", true) && port > 0) {
        const int delay = fake.value("listen_delay_ms", 0);
        if (delay > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        server = listenOn(port);
    }

    for (;;) {
        const int wait = remaining();
        if (wait == 0)
            return fake.value("exit_code", 1);
        if (server >= 0) {
            pollfd p{server, POLLIN, 0};
            if (::poll(&p, 1, wait) > 0) {
                const int c = ::accept(server, nullptr, nullptr);
                if (c >= 0)
                    ::close(c);
            }
        } else {
            ::poll(nullptr, 0, wait < 0 ? 1000 : wait);
        }
    }
}
