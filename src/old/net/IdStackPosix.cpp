/*
 * Implements the stack on POSIX sockets for IPv4, turning each failure into a Windows Sockets
 * error number kept per thread, so the layers above see the same numbers on every platform. Each
 * wrapper calls Fail and returns -1, and LastSocketError reads that number back until the next
 * failure on the same thread. Waits use poll() and resume after signals with the time left;
 * connecting runs non-blocking under such a wait and services an active anti-freeze hook's events
 * between slices. Name lookup and address queries raise EIdSocketError directly through
 * CheckSocketResult.
 */
#include "IdStackPosix.h"

#include "IdAntiFreezeBase.h"
#include "IdException.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <map>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

// Per thread, so a failure on one thread never changes the number another thread reads after its
// own -1.
thread_local int lastError = 0;

// Stores the already mapped number and returns -1, letting callers write "return Fail(...)".
int Fail(int windowsError) {
    lastError = windowsError;
    return Id_SOCKET_ERROR;
}

int FailWithErrno() {
    return Fail(TIdStackPosix::MapErrno(errno));
}

bool EndsWithIgnoringCase(const std::string& text, const std::string& tail) {
    if (text.size() < tail.size())
        return false;
    return std::equal(tail.rbegin(), tail.rend(), text.rbegin(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) ==
               std::tolower(static_cast<unsigned char>(b));
    });
}

// Names under the reserved top-level domain "invalid" never resolve, so they are not put to
// a name server at all.
bool IsReservedInvalidName(std::string name) {
    // Trailing dots of a fully qualified name are dropped first, and the leading dot added below
    // makes "invalid" alone match too; "Host.INVALID." matches, "notinvalid" does not.
    while (!name.empty() && name.back() == '.')
        name.pop_back();
    return EndsWithIgnoringCase("." + name, ".invalid");
}

bool ToSockAddr(const std::string& ip, int port, sockaddr_in& address) {
    address = sockaddr_in{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    // An empty address means every local interface, as BindLocal expects for an unset IP.
    if (ip.empty()) {
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        return true;
    }
    // Only a plain dotted IPv4 address converts; anything else returns false, and callers fail
    // with 10049.
    return inet_pton(AF_INET, ip.c_str(), &address.sin_addr) == 1;
}

void FromSockAddr(const sockaddr_in& address, std::string& ip, int& port) {
    char text[INET_ADDRSTRLEN] = {};
    // The port is turned back to host order so callers see the same number they passed in.
    inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
    ip = text;
    port = ntohs(address.sin_port);
}

// poll() until an event or the time-out, going on after signals with the time that is left.
int PollFor(std::vector<pollfd>& fds, int timeoutMs) {
    using Clock = std::chrono::steady_clock;
    // Any negative limit means waiting without end (poll's -1); the deadline is then computed but
    // never read.
    const bool infinite = timeoutMs < 0;
    const auto deadline = Clock::now() + std::chrono::milliseconds(infinite ? 0 : timeoutMs);
    for (;;) {
        int wait = -1;
        if (!infinite) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            wait = static_cast<int>(std::max<int64_t>(0, left.count()));
        }
        // After EINTR the loop polls again with what is left of the deadline, so signals neither
        // shorten nor stretch the wait.
        const int result = ::poll(fds.data(), fds.size(), wait);
        if (result >= 0 || errno != EINTR)
            return result;
    }
}

// Like PollFor, but while an event hook is active the wait is cut into slices of its
// IdleTimeOut with the window's events serviced between them, so connecting to a slow or
// unreachable host does not freeze the window.
int PollForServicingEvents(std::vector<pollfd>& fds, int timeoutMs) {
    using Clock = std::chrono::steady_clock;
    const bool infinite = timeoutMs < 0;
    const auto deadline = Clock::now() + std::chrono::milliseconds(infinite ? 0 : timeoutMs);
    const auto msLeft = [&] {
        if (infinite)
            return -1;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        return static_cast<int>(std::max<int64_t>(0, left.count()));
    };
    while (TIdAntiFreezeBase::HookActive()) {
        // Kept at least 1 ms so a zero IdleTimeOut cannot turn the loop into busy polling.
        const int slice = std::max(1, TIdAntiFreezeBase::ActiveHook()->IdleTimeOut);
        const int left = msLeft();
        // Example with 2500 ms and a 1000 ms slice: two polls of 1000 ms with events serviced
        // after each, then one of about 500 ms whose result is returned even if it is 0; an
        // infinite wait never reaches a last slice.
        const bool lastSlice = left >= 0 && left <= slice;
        const int result = PollFor(fds, lastSlice ? left : slice);
        if (result != 0 || lastSlice)
            return result;
        TIdAntiFreezeBase::ServiceEvents(true);
    }
    // Reached when no hook is active, or when it goes away between slices; the remaining time is
    // then waited in one piece.
    return PollFor(fds, msLeft());
}

bool SetBlocking(int socket, bool blocking) {
    const int flags = ::fcntl(socket, F_GETFL, 0);
    if (flags < 0)
        return false;
    // Only O_NONBLOCK is changed; other file status flags are kept.
    const int wanted = blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
    return ::fcntl(socket, F_SETFL, wanted) == 0;
}

} // namespace

TIdStack* TIdStack::CreateStack() {
    // The caller owns the returned stack.
    return new TIdStackPosix();
}

int TIdStackPosix::MapErrno(int error) {
    static const std::map<int, int> numbers = {
        {EINTR, 10004},           {EBADF, 10009},           {EACCES, 10013},
        {EFAULT, 10014},          {EINVAL, 10022},          {EMFILE, 10024},
        {EAGAIN, 10035},          {EWOULDBLOCK, 10035},     {EINPROGRESS, 10036},
        {EALREADY, 10037},        {ENOTSOCK, 10038},        {EDESTADDRREQ, 10039},
        {EMSGSIZE, 10040},        {EPROTOTYPE, 10041},      {ENOPROTOOPT, 10042},
        {EPROTONOSUPPORT, 10043}, {ESOCKTNOSUPPORT, 10044}, {EOPNOTSUPP, 10045},
        {EPFNOSUPPORT, 10046},    {EAFNOSUPPORT, 10047},    {EADDRINUSE, 10048},
        {EADDRNOTAVAIL, 10049},   {ENETDOWN, 10050},        {ENETUNREACH, 10051},
        {ENETRESET, 10052},       {ECONNABORTED, 10053},    {ECONNRESET, 10054},
        {ENOBUFS, 10055},         {EISCONN, 10056},         {ENOTCONN, 10057},
        {ESHUTDOWN, 10058},       {EPIPE, 10058},           {ETOOMANYREFS, 10059},
        {ETIMEDOUT, 10060},       {ECONNREFUSED, 10061},    {ELOOP, 10062},
        {ENAMETOOLONG, 10063},    {EHOSTDOWN, 10064},       {EHOSTUNREACH, 10065},
        {ENOTEMPTY, 10066},
    };
    const auto found = numbers.find(error);
    // Numbers without an entry are offset by 10000, so an errno of 5 becomes 10005; EAGAIN and
    // EWOULDBLOCK may share one value, and the map keeps one entry.
    return found == numbers.end() ? 10000 + error : found->second;
}

int TIdStackPosix::MapResolverError(int result) {
    switch (result) {
    case EAI_NONAME:
        return Id_WSAHOST_NOT_FOUND;
    case EAI_AGAIN:
        return Id_WSATRY_AGAIN;
#ifdef EAI_NODATA
    case EAI_NODATA:
        return Id_WSANO_DATA;
#endif
#ifdef EAI_ADDRFAMILY
    case EAI_ADDRFAMILY:
        return Id_WSANO_DATA;
#endif
    case EAI_SYSTEM:
        // For a system failure the resolver leaves the reason in errno, which is mapped like any
        // socket error.
        return MapErrno(errno);
    default:
        return Id_WSANO_RECOVERY;
    }
}

int TIdStackPosix::BindSocket(TIdStackSocketHandle socket, int, int port, const std::string& ip) {
    sockaddr_in address;
    // The family argument is ignored; only IPv4 addresses are bound.
    if (!ToSockAddr(ip, port, address))
        return Fail(MapErrno(EADDRNOTAVAIL));
    if (::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return FailWithErrno();
    return 0;
}

int TIdStackPosix::CloseSocketId(TIdStackSocketHandle socket) {
    return ::close(socket) == 0 ? 0 : FailWithErrno();
}

int TIdStackPosix::ConnectSocket(TIdStackSocketHandle socket, int, int port, const std::string& ip,
                                 int timeoutMs) {
    sockaddr_in address;
    if (!ToSockAddr(ip, port, address))
        return Fail(MapErrno(EADDRNOTAVAIL));
    // Connecting non-blocking lets the wait below enforce timeoutMs instead of the system's own
    // connect limit.
    if (!SetBlocking(socket, false))
        return FailWithErrno();
    int result = ::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    // EINTR is handled like EINPROGRESS because the connection attempt goes on after the signal;
    // an immediate success skips the wait.
    if (result != 0 && (errno == EINPROGRESS || errno == EINTR)) {
        std::vector<pollfd> fds{{socket, POLLOUT, 0}};
        const int ready =
            PollForServicingEvents(fds, timeoutMs == IdTimeoutInfinite ? -1 : timeoutMs);
        // No writability within the limit is reported as 10060, with blocking mode restored first.
        if (ready == 0) {
            SetBlocking(socket, true);
            return Fail(Id_WSAETIMEDOUT);
        }
        int error = 0;
        socklen_t length = sizeof error;
        // SO_ERROR holds the outcome of the attempt (0 on success); if the poll or the query
        // fails, errno stands in for it.
        if (ready < 0 || ::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
            error = errno;
        errno = error;
        result = error == 0 ? 0 : -1;
    }
    // Saved because the fcntl calls in SetBlocking may change errno before it is mapped.
    const int savedErrno = errno;
    // Every path that made the socket non-blocking leaves it blocking again, so later sends and
    // receives block as callers expect.
    SetBlocking(socket, true);
    if (result != 0)
        return Fail(MapErrno(savedErrno));
    return 0;
}

std::string TIdStackPosix::LookupHost(const std::string& name) {
    if (IsReservedInvalidName(name)) {
        Fail(Id_WSAHOST_NOT_FOUND);
        // With no tolerated errors CheckSocketResult always raises here, so a reserved name never
        // reaches getaddrinfo.
        CheckSocketResult(Id_SOCKET_ERROR);
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int result = ::getaddrinfo(name.c_str(), nullptr, &hints, &found);
    if (result != 0 || found == nullptr) {
        Fail(result != 0 ? MapResolverError(result) : Id_WSANO_DATA);
        // Raises EIdSocketError, for example 11001 for an unknown name, so the code below only
        // runs with a result.
        CheckSocketResult(Id_SOCKET_ERROR);
    }
    std::string ip;
    int port = 0;
    // Only the first IPv4 address found is returned; the port is not used because no service was
    // asked for.
    FromSockAddr(*reinterpret_cast<const sockaddr_in*>(found->ai_addr), ip, port);
    ::freeaddrinfo(found);
    return ip;
}

std::string TIdStackPosix::HostName() {
    char name[250] = {};
    ::gethostname(name, sizeof name - 1);
    return name;
}

uint16_t TIdStackPosix::HostToNetShort(uint16_t value) {
    return htons(value);
}

uint16_t TIdStackPosix::NetToHostShort(uint16_t value) {
    return ntohs(value);
}

int TIdStackPosix::ReceiveBytes(TIdStackSocketHandle socket, char* buffer, int length, int flags) {
    for (;;) {
        // A count of 0 means the peer closed; only EINTR retries, other errors are mapped and
        // reported as -1.
        const ssize_t count = ::recv(socket, buffer, static_cast<size_t>(length), flags);
        if (count >= 0)
            return static_cast<int>(count);
        if (errno != EINTR)
            return FailWithErrno();
    }
}

int TIdStackPosix::WaitSockets(TIdSocketList* readList, TIdSocketList* writeList,
                               TIdSocketList* errorList, int timeoutMs) {
    TIdSocketList* lists[] = {readList, writeList, errorList};
    const short events[] = {POLLIN, POLLOUT, POLLPRI};
    // A hang-up or error counts as ready for reading and writing, so the following recv or send
    // reports what happened; the error list watches only urgent data.
    const short readyOn[] = {POLLIN | POLLHUP | POLLERR, POLLOUT | POLLHUP | POLLERR, POLLPRI};
    std::vector<pollfd> fds;
    for (int i = 0; i < 3; ++i) {
        if (lists[i] == nullptr)
            continue;
        // An oversized list raises before anything is polled, matching the limit of a select()
        // set.
        if (lists[i]->size() > IdMaxSocketsPerSet)
            throw EIdStackSetSizeExceeded();
        for (const auto socket : *lists[i])
            fds.push_back({socket, events[i], 0});
    }
    // Example: read list {5,7} and write list {7} give entries [5 IN, 7 IN, 7 OUT]; the loop below
    // walks them in the same order through the running index next.
    const int result = PollFor(fds, timeoutMs == IdTimeoutInfinite ? -1 : timeoutMs);
    if (result < 0)
        return FailWithErrno();
    // Like select(), a list naming a closed descriptor is a failure, not a ready socket.
    if (std::any_of(fds.begin(), fds.end(), [](const pollfd& fd) { return fd.revents & POLLNVAL; }))
        return Fail(MapErrno(EBADF));
    int count = 0;
    size_t next = 0;
    for (int i = 0; i < 3; ++i) {
        if (lists[i] == nullptr)
            continue;
        TIdSocketList ready;
        for (size_t k = 0; k < lists[i]->size(); ++k, ++next)
            if (fds[next].revents & readyOn[i])
                ready.push_back(fds[next].fd);
        // A socket ready in two lists is counted twice, as select() counts it.
        count += static_cast<int>(ready.size());
        *lists[i] = std::move(ready);
    }
    return count;
}

int TIdStackPosix::SendBytes(TIdStackSocketHandle socket, const char* buffer, int length,
                             int flags) {
    for (;;) {
        const ssize_t count =
            ::send(socket, buffer, static_cast<size_t>(length), flags | MSG_NOSIGNAL);
        if (count >= 0)
            return static_cast<int>(count);
        if (errno != EINTR)
            return FailWithErrno();
    }
}

int TIdStackPosix::SetSocketOption(TIdStackSocketHandle socket, int level, int option,
                                   const void* value, int length) {
    if (::setsockopt(socket, level, option, value, static_cast<socklen_t>(length)) != 0)
        return FailWithErrno();
    return 0;
}

int TIdStackPosix::SetSendTimeout(TIdStackSocketHandle socket, int timeoutMs) {
    timeval limit{};
    // Any limit of 0 or below, IdTimeoutInfinite included, leaves both fields zero, which
    // SO_SNDTIMEO takes as no limit; 2500 ms becomes 2 s and 500000 µs.
    if (timeoutMs > 0) {
        limit.tv_sec = timeoutMs / 1000;
        limit.tv_usec = (timeoutMs % 1000) * 1000;
    }
    return SetSocketOption(socket, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
}

TIdStackSocketHandle TIdStackPosix::OpenSocket(int family, int type, int protocol) {
    // SOCK_CLOEXEC keeps the descriptor from staying open in programs started through exec.
    const int socket = ::socket(family, type | SOCK_CLOEXEC, protocol);
    // The -1 returned on failure equals Id_INVALID_SOCKET, which NewSocketHandle turns into
    // EIdInvalidSocket.
    if (socket < 0)
        return FailWithErrno();
    return socket;
}

int TIdStackPosix::ShutdownSocket(TIdStackSocketHandle socket, int how) {
    return ::shutdown(socket, how) == 0 ? 0 : FailWithErrno();
}

int TIdStackPosix::LastSocketError() {
    return lastError;
}

void TIdStackPosix::RemoteAddressOf(TIdStackSocketHandle socket, std::string& ip, int& port) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (::getpeername(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        CheckSocketResult(FailWithErrno());
    FromSockAddr(address, ip, port);
}

void TIdStackPosix::LocalAddressOf(TIdStackSocketHandle socket, std::string& ip, int& port) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        CheckSocketResult(FailWithErrno());
    FromSockAddr(address, ip, port);
}
