#pragma once

#include <QDateTime>
#include <QString>

namespace serienmail::merge {

// The folder for the copy of a list run: empty when the setting, trimmed, is empty (no copies);
// a setting starting with ".\" or "./" lies in the program's folder (at most 255 characters of
// the rest are used); anything else is used as it stands.
QString resolveSentObjectsDir(const QString& programDir, const QString& sentObjectsDir);

// The subject as part of a file name: "/", "\\", the other characters Windows refuses in names
// (:*?"<>|) and controls become "_"; cut on a character boundary so that its UTF-8 form takes
// at most maxBytes; "." and ".." become "_" and "__".
QString sentCopySubjectName(const QString& subject, qsizetype maxBytes);

// folder/subject-YYYYMMDD-HM.txt: year, two-digit month and day, then hour and minute without
// padding side by side (9:05 gives "95"). The platform's separator joins folder and name. The
// subject part is sentCopySubjectName's, so the name stays a file of the folder and, with the
// seven bytes the temporary file written first adds, within the 255 bytes a name may have.
QString sentCopyFileName(const QString& folder, const QString& subject, const QDateTime& now);

// Creates the folder (one level, unchecked) and writes the typed text into the copy as UTF-8 with
// CR LF, replacing a file of the same name; a new copy is owner-only. A copy that cannot be
// written raises FileCreateError for its name.
void saveSentCopy(const QString& folder, const QString& subject, const QDateTime& now,
                  const QString& typedText);

} // namespace serienmail::merge
