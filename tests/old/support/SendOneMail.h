#pragma once

#include "IdSMTP.h"

// One connection for one mail, as the send run does it; Close also after a failure.
// Header only, so that the benchmarks send the same way without the test support library.
inline void SendOneMail(TIdSMTP& smtp, TIdMessage& message) {
    smtp.OpenConnection();
    try {
        smtp.SendMail(message);
    } catch (...) {
        smtp.Close();
        throw;
    }
    smtp.Close();
}
