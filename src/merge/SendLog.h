#pragma once

#include <QDateTime>
#include <QString>

namespace serienmail::merge {

// The send log Email.log: one line per attempted mail, written before the mail goes out, so a
// mail that fails has its line too. Created owner-only, since it lists who was written to.
class SendLog {
public:
    // The note after the subject of every line of a run whose subject the command line cut.
    static constexpr const char* kSubjectCutNote = "Betreff auf 100 Zeichen gekürzt";

    explicit SendLog(QString path);

    const QString& path() const { return path_; }

    // Creates the log empty when it does not exist; an existing log stays as it is.
    // FileCreateError when that fails.
    void createIfMissing() const;
    // Appends line(...) and CR LF in UTF-8, creating the log when it has gone missing.
    // FileOpenError when it cannot be opened or written.
    void append(const QDateTime& when, const QString& address, const QString& subject,
                const QString& note = QString()) const;

    // "dd.MM.yyyy HH:mm:ss<TAB>address<TAB>subject", and "<TAB>note" when there is a note: the
    // three fields stay as they are for whatever reads them, the note comes last.
    static QString line(const QDateTime& when, const QString& address, const QString& subject,
                        const QString& note = QString());

private:
    QString path_;
};

} // namespace serienmail::merge
