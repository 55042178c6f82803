#pragma once

#include <QDateTime>
#include <QFile>
#include <QString>
#include <QStringList>
#include <memory>

namespace serienmail::merge {

// The send log Email.log: one line per mail of a run, written when its attempt has ended, with
// what became of it, so the log never calls a failed mail sent. Created owner-only, since it
// lists who was written to. The file stays open from one line to the next, since a run writes a
// line per mail; a log deleted, moved away or replaced meanwhile is opened anew at its path.
class SendLog {
public:
    // The note after the subject of every line of a run whose subject the command line cut.
    static constexpr const char* kSubjectCutNote = "Betreff auf 100 Zeichen gekürzt";
    // The result field of a mail the server took.
    static constexpr const char* kSentResult = "gesendet";

    // "Fehler: <reason>" and "übersprungen: <reason>"; line() puts the reason on one line.
    static QString failedResult(const QString& reason);
    static QString skippedResult(const QString& reason);

    explicit SendLog(QString path);
    ~SendLog();
    SendLog(const SendLog&) = delete;
    SendLog& operator=(const SendLog&) = delete;

    const QString& path() const { return path_; }

    // Creates the log empty when it does not exist; an existing log stays as it is.
    // FileCreateError when that fails.
    void createIfMissing() const;
    // Appends line(...) and CR LF in UTF-8, creating the log when it has gone missing.
    // Each line reaches the file before append returns. FileOpenError when it cannot be opened
    // or written.
    void append(const QDateTime& when, const QString& address, const QString& subject,
                const QStringList& notes = {});
    // Lets go of the file; the next append opens it again.
    void close();

    // "dd.MM.yyyy HH:mm:ss<TAB>address<TAB>subject", then "<TAB>note" for each note (the result
    // first): the first three fields keep their places for whatever reads them. Line breaks and
    // tabs in any field become blanks.
    static QString line(const QDateTime& when, const QString& address, const QString& subject,
                        const QStringList& notes = {});

private:
    QFile& openFile();
    // Whether the file kept open is still the one at the path.
    bool openFileIsAtPath() const;

    QString path_;
    QByteArray encodedPath_;
    std::unique_ptr<QFile> file_;
};

} // namespace serienmail::merge
