/*
 * Builds the German messages of the user-document errors. Paths enter them as UTF-8 bytes through
 * bytesOf, and cannotOpen picks its wording by whether the file is there at the moment it is
 * called.
 */
#include "merge/FileError.h"

#include <QFileInfo>

namespace serienmail::merge {

namespace {

std::string bytesOf(const QString& text) {
    return text.toUtf8().toStdString();
}

} // namespace

FileOpenError::FileOpenError(const QString& path)
    : FileError("Datei " + bytesOf(path) + " kann nicht geöffnet werden") {}

FileCreateError::FileCreateError(const QString& path)
    : FileError("Datei " + bytesOf(path) + " kann nicht erstellt werden") {}

InputFileError InputFileError::cannotOpen(const QString& path) {
    // A file that exists but cannot be opened, such as one without read permission, gets the
    // "cannot open" wording instead.
    if (!QFileInfo::exists(path))
        return InputFileError("Datei " + bytesOf(path) + " nicht gefunden");
    return InputFileError("Datei " + bytesOf(path) + " kann nicht geöffnet werden");
}

InputFileError InputFileError::cannotRead(const QString& path) {
    return InputFileError("Datei " + bytesOf(path) + " kann nicht gelesen werden");
}

BodyTooLargeError::BodyTooLargeError() : FileError("Text überschreitet Memo-Kapazität") {}

} // namespace serienmail::merge
