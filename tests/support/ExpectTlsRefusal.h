#pragma once

#include "net/TlsError.h"

#include <gtest/gtest.h>

// The errors with which a TLS connection refuses a server.
enum class TlsRefusal { Untrusted, HostName, CaFile, Handshake };

// Runs action and expects it to raise the error of refusal. Header only: for suites that link
// serienmail_net.
template <typename Action> void ExpectTlsRefusal(Action action, TlsRefusal refusal) {
    namespace net = serienmail::net;
    switch (refusal) {
    case TlsRefusal::Untrusted:
        EXPECT_THROW(action(), net::TlsCertificateUntrusted);
        break;
    case TlsRefusal::HostName:
        EXPECT_THROW(action(), net::TlsHostNameMismatch);
        break;
    case TlsRefusal::CaFile:
        EXPECT_THROW(action(), net::TlsCaFileError);
        break;
    case TlsRefusal::Handshake:
        EXPECT_THROW(action(), net::TlsHandshakeError);
        break;
    }
}
