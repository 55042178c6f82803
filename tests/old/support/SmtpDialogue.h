#pragma once

#include "IdSMTP.h"
#include "ScriptedServer.h"
#include "SendOneMail.h"

#include <string>

// The name the SMTP client puts after "ehlo " and "Helo " on this machine.
inline const std::string& ClientHostName() {
    static const std::string name = TIdSMTP().LocalHostName();
    return name;
}

// The client's extended greeting, answered with reply.
inline ScriptStep Ehlo(const std::string& reply) {
    return Expect("ehlo " + ClientHostName(), reply);
}

// The client's goodbye, which waits for no reply.
inline ScriptStep Quit() {
    return Expect("Quit", "");
}
