#pragma once

#include <QDateTime>
#include <QString>

// Creates the send log empty when it does not exist; EFCreateError when that fails.
void createSendLogIfMissing(const QString& path);

// Appends "dd.MM.yyyy HH:mm:ss<TAB>address<TAB>subject" and CR LF in the system code page,
// creating the log when it has gone missing. EFOpenError when it cannot be opened or written.
void appendSendLogLine(const QString& path, const QDateTime& now, const QString& address,
                       const QString& subject);

// The folder for sent copies: empty when the setting, trimmed, is empty (no copies); a setting
// starting with ".\" or "./" lies in the program's folder; anything else is used as it stands.
QString resolveSentObjectsDir(const QString& programDir, const QString& sentObjectsDir);

// folder/subject-YYYYMMDD-HM.txt: year, two-digit month and day, then hour and minute without
// padding side by side (9:05 gives "95").
QString sentCopyFileName(const QString& folder, const QString& subject, const QDateTime& now);

// Creates the folder (one level, unchecked) and writes the memo text into the sent copy,
// replacing a file of the same name. A subject holding a path separator ("/" or "\") would put
// the copy elsewhere, so it raises EFCreateError for that name like any unwritable copy.
void saveSentCopy(const QString& folder, const QString& subject, const QDateTime& now,
                  const QString& memoText);
