// The least a server can do for a Modbus client: one epoll wait, one read and
// one write of a 53-byte answer per request, nothing else. modbus_load.py
// times it under the same clients as mx840-log, so the CPU the program adds
// can be read against what the kernel alone costs per request on the machine.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>

namespace {

constexpr int kAnswerSize = 53; // reading registers 0-21

void watch(int epoll, int fd)
{
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = fd;
    epoll_ctl(epoll, EPOLL_CTL_ADD, fd, &event);
}

void answer(int fd)
{
    std::array<unsigned char, 260> request{};
    if (read(fd, request.data(), request.size()) < 8) {
        close(fd);
        return;
    }
    std::array<unsigned char, kAnswerSize> reply{};
    std::memcpy(reply.data(), request.data(), 4); // transaction and protocol id
    reply[5] = kAnswerSize - 6;
    reply[6] = request[6];
    reply[7] = request[7];
    reply[8] = kAnswerSize - 9;
    if (write(fd, reply.data(), reply.size()) != kAnswerSize)
        close(fd);
}

} // namespace

int main()
{
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (bind(listener, reinterpret_cast<sockaddr *>(&address), size) != 0 || listen(listener, 64) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr *>(&address), &size) != 0) {
        std::perror("modbus_floor");
        return 1;
    }
    std::printf("serving Modbus TCP at 127.0.0.1:%d\n", ntohs(address.sin_port));
    std::fflush(stdout);
    const int epoll = epoll_create1(0);
    watch(epoll, listener);
    for (;;) {
        std::array<epoll_event, 16> events{};
        const int ready = epoll_wait(epoll, events.data(), int(events.size()), -1);
        for (int i = 0; i < ready; ++i) {
            const int fd = events[size_t(i)].data.fd;
            if (fd == listener)
                watch(epoll, accept(listener, nullptr, nullptr));
            else
                answer(fd);
        }
    }
}
