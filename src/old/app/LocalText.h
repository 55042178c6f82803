#pragma once

#include <QString>
#include <string>

// The window's edge between Qt text and the 8-bit settings, addresses and messages.
inline std::string localBytes(const QString& text) {
    return text.toLocal8Bit().toStdString();
}

inline QString localText(const std::string& bytes) {
    return QString::fromLocal8Bit(bytes.data(), static_cast<qsizetype>(bytes.size()));
}
