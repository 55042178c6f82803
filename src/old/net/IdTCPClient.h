#pragma once

#include "IdTCPConnection.h"

#include <functional>
#include <string>

enum TSocksVersion { svNoSocks, svSocks4, svSocks4A, svSocks5 };
enum TSocksAuthentication { saNoAuthentication, saUsernamePassword };

// A SOCKS proxy selection; only svNoSocks (a direct connection) is supported.
struct TSocksInfo {
    TSocksAuthentication Authentication = saNoAuthentication;
    std::string Host;
    std::string Password;
    int Port = 0;
    std::string UserID;
    TSocksVersion Version = svNoSocks;
};

// The client side of a TCP connection: resolves Host and connects to it.
class TIdTCPClient : public TIdTCPConnection {
public:
    std::string Host;
    int Port = 0;
    // Local address to bind to; empty means any.
    std::string BoundIP;
    // False sets the TCP no-delay option.
    bool UseNagle = true;
    // Time limit of connecting, in ms; 0 means none. Running out raises EIdSocketError 10060.
    int ConnectTimeout = IdDefaultTimeout;
    TSocksInfo SocksInfo;
    std::function<void(TIdTCPClient& sender)> OnConnected;

    // Connects to Host:Port. Any failure after the socket was created closes it (through the
    // virtual Close, whose own error is ignored) and raises the first error.
    virtual void OpenConnection();

protected:
    virtual void FireConnected();
};
