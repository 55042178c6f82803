#pragma once

#include "merge/RecipientList.h"
#include "smtp/SmtpSettings.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace serienmail::merge {

// The priority picked in the window, in the order of its list.
enum class MailPriority { Highest, High, Normal, Low, Lowest };

// Everything a run needs, copied out of the window: nothing in it refers back to a widget, so
// the run can go on while the user edits the fields.
struct MailMergeJob {
    enum class Kind {
        // Rows firstRow.. of the list, each with its own salutation; a copy of the text is kept.
        List,
        // One mail to singleAddress with singleBody as it stands.
        SingleAddress
    };
    Kind kind = Kind::List;

    smtp::SmtpSettings smtp;
    // The most mails in any 60 seconds; 0 = no limit.
    int maxPerMinute = 0;

    QString senderAddress;
    // With a name the sender reads "name <address>", otherwise the address alone.
    QString senderName;
    QString replyTo;
    QString subject;
    // The subject came cut from the command line; every log line of the run says so.
    bool subjectCut = false;
    QString cc;
    QString bcc;
    MailPriority priority = MailPriority::Normal;
    bool readReceipt = false;
    // A mailto: or https: link for the List-Unsubscribe header of every mail; empty for none.
    QString listUnsubscribe;
    // Files attached to every mail, in order.
    QStringList attachments;

    // The typed text; the salutation line goes before it for each row when enabled.
    QString bodyText;
    bool salutationEnabled = false;
    QString salutationTemplate;
    RecipientList recipients;
    // Index into recipients of the first row to send.
    int firstRow = 0;
    // When not empty, only these rows (indexes into recipients, in this order) and firstRow is
    // not used: "Fehlgeschlagene erneut senden".
    std::vector<int> onlyRows;
    // A recipient the server refuses fails alone and the run goes on with the next row;
    // otherwise the first failure ends the run.
    bool continueOnRefusal = false;
    // Mails sent over one connection before it is opened anew; 1 opens one per mail.
    int mailsPerConnection = 1;
    // Where the copy of the mailing goes; empty keeps none.
    QString sentCopyFolder;

    QString singleAddress;
    // The name the To line gives singleAddress; empty for an address typed as it stands.
    QString singleName;
    QString singleBody;

    // Email.log; one line per attempted mail.
    QString logFile;
    // The time of log lines and of the copy's name; empty means now.
    std::function<QDateTime()> clock;

    QDateTime now() const { return clock ? clock() : QDateTime::currentDateTime(); }
};

} // namespace serienmail::merge
