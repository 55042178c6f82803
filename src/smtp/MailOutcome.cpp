/*
 * Decides a refusal by rethrowing the stored error and matching its type.
 */
#include "smtp/MailOutcome.h"

#include "smtp/SmtpError.h"

namespace serienmail::smtp {

bool MailOutcome::refused() const {
    if (!error)
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const ReplyError& refusal) {
        // A 421 counts as a lost session.
        return refusal.code() != SmtpReply::kServiceClosing;
    } catch (...) {
        return false;
    }
}

} // namespace serienmail::smtp
