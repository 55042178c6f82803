#pragma once

#include "IdEMailAddress.h"
#include "IdException.h"
#include "IdGlobal.h"
#include "IdHeaderList.h"
#include "IdStrings.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

enum TIdMessagePriority : std::uint8_t { mpHighest, mpHigh, mpNormal, mpLow, mpLowest };

// Base of the errors of the message model.
class EIdMessageException : public EIdException {
public:
    using EIdException::EIdException;
};

class EIdCanNotCreateMessagePart : public EIdMessageException {
public:
    EIdCanNotCreateMessagePart()
        : EIdMessageException("TIdMessagePart kann nicht erzeugt werden. Verwenden Sie "
                              "abgeleitete Klassen. ") {}
};

class EIdTextInvalidCount : public EIdMessageException {
public:
    EIdTextInvalidCount()
        : EIdMessageException("Ungültige Anzahl für Text. TIdText muß größer als 1 sein") {}
};

// A header value would carry a line break of its own and so start a header of its own.
class EIdHeaderLineBreak : public EIdMessageException {
public:
    explicit EIdHeaderLineBreak(const std::string& headerName)
        : EIdMessageException("Der Header \"" + headerName + "\" enthält einen Zeilenumbruch.") {}
};

// Raises EIdHeaderLineBreak when a line of `lines` holds a CR or LF, naming its header (for a
// line without a name, the text before the break).
void RequireSingleLines(const TIdHeaderList& lines);

// One MIME part. Only the derived classes can be created: constructing this class itself
// raises EIdCanNotCreateMessagePart.
class TIdMessagePart {
public:
    TIdMessagePart();
    virtual ~TIdMessagePart() = default;
    TIdMessagePart(const TIdMessagePart&) = delete;
    TIdMessagePart& operator=(const TIdMessagePart&) = delete;

    // Stored as "Content-Transfer-Encoding" and "Content-Type" in PartHeaders.
    std::string ContentTransfer() const;
    void SetContentTransfer(const std::string& value);
    std::string ContentType() const;
    void SetContentType(const std::string& value);

    // Lines written after the part's own header lines.
    TIdHeaderList ExtraHeaders;
    TIdHeaderList PartHeaders;

    // Copies the header fields; the derived classes add their own fields when the source
    // is of the same class.
    virtual void Assign(const TIdMessagePart& source);
    // A copy of the same class.
    virtual std::unique_ptr<TIdMessagePart> Clone() const;

protected:
    struct DerivedTag {};
    explicit TIdMessagePart(DerivedTag) {}
};

class TIdText : public TIdMessagePart {
public:
    explicit TIdText(const TStringList& body = {});

    TStringList Body;

    void Assign(const TIdMessagePart& source) override;
    std::unique_ptr<TIdMessagePart> Clone() const override;
};

class TIdAttachment : public TIdMessagePart {
public:
    explicit TIdAttachment(const std::string& fileName = {});

    // Path of the file to attach.
    std::string FileName;
    // Path of the temporary file holding the encoded data while the part is written.
    std::string TempFileName;

    // Stored as "Content-Disposition" in PartHeaders.
    std::string ContentDisposition() const;
    void SetContentDisposition(const std::string& value);

    void Assign(const TIdMessagePart& source) override;
    std::unique_ptr<TIdMessagePart> Clone() const override;
};

// The message's parts, owned, in the order they are written.
class TIdMessageParts {
public:
    std::size_t Count() const { return parts_.size(); }
    TIdMessagePart& operator[](std::size_t index) { return *parts_.at(index); }
    const TIdMessagePart& operator[](std::size_t index) const { return *parts_.at(index); }

    TIdMessagePart& Add(std::unique_ptr<TIdMessagePart> part);
    TIdText& AddText(const TStringList& body = {});
    TIdAttachment& AddAttachment(const std::string& fileName);
    void Delete(std::size_t index);
    void Clear() { parts_.clear(); }
    // Deep copy of every part.
    void Assign(const TIdMessageParts& source);

private:
    std::vector<std::unique_ptr<TIdMessagePart>> parts_;
};

// One Internet mail message: envelope and header fields, plain body and MIME parts.
class TIdMessage {
public:
    // Written as "X-Library".
    static constexpr const char* kLibraryName = "Serienmail 1.0";

    TIdMessage();
    TIdMessage(const TIdMessage&) = delete;
    TIdMessage& operator=(const TIdMessage&) = delete;

    TIdEMailAddressList BccList;
    TStringList Body;
    std::string CharSet;
    TIdEMailAddressList CCList;
    std::string ContentType;
    std::string ContentTransferEncoding;
    // 0 stands for the time of sending.
    TDateTime Date = 0;
    // Appended unchanged after the generated headers.
    TIdHeaderList ExtraHeaders;
    TIdEMailAddressItem From;
    TIdMessageParts Parts;
    TStringList NewsGroups;
    // Only for messages read from a server.
    bool NoDecode = false;
    std::string Organization;
    TIdMessagePriority Priority = mpNormal;
    std::string Subject;
    TIdEMailAddressItem ReceiptRecipient;
    TIdEMailAddressList Recipients;
    std::string References;
    TIdEMailAddressList ReplyTo;
    TIdEMailAddressItem Sender;
    // Headers of a message read from a server; not used for writing.
    TIdHeaderList Headers;

    bool UseNowForDate() const { return Date == 0; }
    // Either value sets Date to 0.
    void SetUseNowForDate(bool) { Date = 0; }

    // Clears the header fields, the parts and the body.
    void Clear();
    void ClearHeader();
    // Copies every field and part of `source`.
    void Assign(const TIdMessage& source);

    // The header lines in sending order, with `contentType` as "Content-Type" and
    // `transferEncoding`, when given, in place of ContentTransferEncoding for this send.
    // Every call gives a new "Message-ID", so that no two mails share one.
    // Raises EIdHeaderLineBreak when a value holds a CR or LF, and
    // EIdFailedToRetreiveTimeZoneInfo when the Date cannot be formatted.
    std::unique_ptr<TIdHeaderList>
    BuildHeaders(const std::string& contentType,
                 const std::optional<std::string>& transferEncoding = std::nullopt) const;
};
