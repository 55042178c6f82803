/*
 * Models a mail message for sending: MIME parts, a list that owns them, and the message with its
 * header fields. A part keeps Content-Type, Content-Transfer-Encoding and Content-Disposition as
 * lines of its PartHeaders, read and written through TIdHeaderList::Value and SetValue. Parts are
 * copied through Clone, which creates a derived part, runs Assign for the fields and then copies
 * PartHeaders line by line. BuildHeaders first rejects any field holding a CR or LF, then encodes
 * each field for the process's header charset and adds it through SetHeader, so headers come out
 * in call order and empty ones are left out.
 */
#include "IdMessage.h"

#include "IdHeaderCoder.h"
#include "IdMessageId.h"

#include <algorithm>

namespace {

const std::string kContentTransferEncoding = "Content-Transfer-Encoding";
const std::string kContentType = "Content-Type";
const std::string kContentDisposition = "Content-Disposition";
const std::string kMimeVersion = "1.0";

bool HasLineBreak(const std::string& text) {
    return text.find_first_of("\r\n") != std::string::npos;
}

// A CR or LF of the caller's text would end the header line and start a header of its own.
void RequireSingleLine(const std::string& header, const std::string& value) {
    if (HasLineBreak(value)) {
        throw EIdHeaderLineBreak(header);
    }
}

// An address is checked in both its name and its address.
void RequireSingleLine(const std::string& header, const TIdEMailAddressItem& item) {
    RequireSingleLine(header, item.Name);
    RequireSingleLine(header, item.Address);
}

void RequireSingleLine(const std::string& header, const TIdEMailAddressList& list) {
    for (const TIdEMailAddressItem& item : list) {
        RequireSingleLine(header, item);
    }
}

// Entries separated by ","; one holding a control character, blank, comma or double quote
// is quoted, its double quotes doubled.
std::string CommaText(const TStringList& entries) {
    std::string text;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::string& entry = entries[i];
        // The cast keeps bytes of 128 and above, which are negative as plain char, from counting
        // as control characters.
        const bool quote = std::any_of(entry.begin(), entry.end(), [](char c) {
            return static_cast<unsigned char>(c) <= ' ' || c == ',' || c == '"';
        });
        std::string item = entry;
        if (quote) {
            item = "\"";
            for (char c : entry) {
                item += c;
                if (c == '"') {
                    item += '"';
                }
            }
            item += '"';
        }
        // {"comp.lang", "a b", "x\"y"} gives comp.lang,"a b","x""y"; an empty list gives "", which
        // SetHeader leaves out.
        text += (i == 0 ? "" : ",") + item;
    }
    return text;
}

// Sets a generated header; a value of nothing but blanks is left out like an empty one.
void SetHeader(TIdHeaderList& headers, const std::string& name, const std::string& value) {
    // The list is newly built in BuildHeaders, so an empty value removes nothing and the header is
    // simply never added.
    headers.SetValue(name, Trim(value).empty() ? std::string() : value);
}

} // namespace

void RequireSingleLines(const TIdHeaderList& lines) {
    for (std::size_t i = 0; i < lines.Count(); ++i) {
        const std::string& line = lines[i];
        // A line without a separator is named by its whole text. The name is cut at the first CR
        // or LF so that the error message holds no break: "X-A: 1\r\nBcc: b" is reported as "X-A".
        const std::string name = lines.Names(i).empty() ? line : lines.Names(i);
        RequireSingleLine(name.substr(0, name.find_first_of("\r\n")), line);
    }
}

TIdMessagePart::TIdMessagePart() {
    // Derived classes reach the base through the protected DerivedTag constructor; only this
    // public one throws.
    throw EIdCanNotCreateMessagePart();
}

std::string TIdMessagePart::ContentTransfer() const {
    return PartHeaders.Value(kContentTransferEncoding);
}

void TIdMessagePart::SetContentTransfer(const std::string& value) {
    PartHeaders.SetValue(kContentTransferEncoding, value);
}

std::string TIdMessagePart::ContentType() const {
    return PartHeaders.Value(kContentType);
}

void TIdMessagePart::SetContentType(const std::string& value) {
    PartHeaders.SetValue(kContentType, value);
}

void TIdMessagePart::Assign(const TIdMessagePart& source) {
    // Only these two fields and ExtraHeaders are copied. Other PartHeaders lines stay as they
    // were, and an empty source value removes the header here.
    SetContentTransfer(source.ContentTransfer());
    SetContentType(source.ContentType());
    ExtraHeaders.Assign(source.ExtraHeaders);
}

std::unique_ptr<TIdMessagePart> TIdMessagePart::Clone() const {
    throw EIdCanNotCreateMessagePart();
}

TIdText::TIdText(const TStringList& body) : TIdMessagePart(DerivedTag{}), Body(body) {}

void TIdText::Assign(const TIdMessagePart& source) {
    TIdMessagePart::Assign(source);
    // Body is copied only from another TIdText; any other source leaves it unchanged.
    if (const auto* text = dynamic_cast<const TIdText*>(&source)) {
        Body = text->Body;
    }
}

std::unique_ptr<TIdMessagePart> TIdText::Clone() const {
    auto copy = std::make_unique<TIdText>();
    copy->Assign(*this);
    // Runs after Assign and replaces every part header with the source's exact lines, so headers
    // that Assign does not copy also carry over.
    copy->PartHeaders.Assign(PartHeaders);
    return copy;
}

TIdAttachment::TIdAttachment(const std::string& fileName)
    : TIdMessagePart(DerivedTag{}), FileName(fileName) {}

std::string TIdAttachment::ContentDisposition() const {
    return PartHeaders.Value(kContentDisposition);
}

void TIdAttachment::SetContentDisposition(const std::string& value) {
    PartHeaders.SetValue(kContentDisposition, value);
}

void TIdAttachment::Assign(const TIdMessagePart& source) {
    TIdMessagePart::Assign(source);
    if (const auto* attachment = dynamic_cast<const TIdAttachment*>(&source)) {
        SetContentDisposition(attachment->ContentDisposition());
        FileName = attachment->FileName;
    }
}

std::unique_ptr<TIdMessagePart> TIdAttachment::Clone() const {
    auto copy = std::make_unique<TIdAttachment>();
    copy->Assign(*this);
    copy->PartHeaders.Assign(PartHeaders);
    // Assign does not copy TempFileName; only Clone does.
    copy->TempFileName = TempFileName;
    return copy;
}

TIdMessagePart& TIdMessageParts::Add(std::unique_ptr<TIdMessagePart> part) {
    parts_.push_back(std::move(part));
    // The reference stays valid while the part is in the list: when the vector grows it moves only
    // the unique_ptr, not the part.
    return *parts_.back();
}

TIdText& TIdMessageParts::AddText(const TStringList& body) {
    // The cast holds because the part just added was created as a TIdText.
    return static_cast<TIdText&>(Add(std::make_unique<TIdText>(body)));
}

TIdAttachment& TIdMessageParts::AddAttachment(const std::string& fileName) {
    return static_cast<TIdAttachment&>(Add(std::make_unique<TIdAttachment>(fileName)));
}

void TIdMessageParts::Delete(std::size_t index) {
    if (index < parts_.size()) {
        parts_.erase(parts_.begin() + static_cast<std::ptrdiff_t>(index));
    }
}

void TIdMessageParts::Assign(const TIdMessageParts& source) {
    // Without this check, Clear would destroy the very parts that are about to be cloned.
    if (&source == this) {
        return;
    }
    Clear();
    for (const auto& part : source.parts_) {
        parts_.push_back(part->Clone());
    }
}

TIdMessage::TIdMessage() {
    Clear();
}

void TIdMessage::Clear() {
    ClearHeader();
    Parts.Clear();
    Body.clear();
}

void TIdMessage::ClearHeader() {
    // Body, Parts and NoDecode are left untouched here.
    CCList.Clear();
    BccList.Clear();
    NewsGroups.clear();
    ReplyTo.Clear();
    Recipients.Clear();
    Headers.Clear();
    ExtraHeaders.Clear();
    // 0 makes BuildHeaders use the time of sending.
    Date = 0;
    From = TIdEMailAddressItem();
    ReceiptRecipient = TIdEMailAddressItem();
    Sender = TIdEMailAddressItem();
    Organization.clear();
    References.clear();
    Subject.clear();
    ContentType.clear();
    CharSet.clear();
    ContentTransferEncoding.clear();
    Priority = mpNormal;
}

void TIdMessage::Assign(const TIdMessage& source) {
    if (&source == this) {
        return;
    }
    BccList.Assign(source.BccList);
    Body = source.Body;
    CharSet = source.CharSet;
    CCList.Assign(source.CCList);
    ContentType = source.ContentType;
    ContentTransferEncoding = source.ContentTransferEncoding;
    Date = source.Date;
    ExtraHeaders.Assign(source.ExtraHeaders);
    From.Assign(source.From);
    // Every part is deep-copied through its own Clone.
    Parts.Assign(source.Parts);
    NewsGroups = source.NewsGroups;
    NoDecode = source.NoDecode;
    Organization = source.Organization;
    Priority = source.Priority;
    Subject = source.Subject;
    ReceiptRecipient.Assign(source.ReceiptRecipient);
    Recipients.Assign(source.Recipients);
    References = source.References;
    ReplyTo.Assign(source.ReplyTo);
    Sender.Assign(source.Sender);
    Headers.Assign(source.Headers);
}

std::unique_ptr<TIdHeaderList>
TIdMessage::BuildHeaders(const std::string& contentType,
                         const std::optional<std::string>& transferEncoding) const {
    // A given transferEncoding wins over the field even when it is ""; an empty value leaves the
    // header out.
    const std::string& encoding = transferEncoding ? *transferEncoding : ContentTransferEncoding;
    // Every check runs before the list is created, so a line break in any field raises
    // EIdHeaderLineBreak before any header is built.
    RequireSingleLine("From", From);
    RequireSingleLine("Subject", Subject);
    RequireSingleLine("To", Recipients);
    RequireSingleLine("Cc", CCList);
    // Each newsgroup is checked on its own before CommaText joins them.
    for (const std::string& group : NewsGroups) {
        RequireSingleLine("Newsgroups", group);
    }
    RequireSingleLine(kContentType, contentType);
    RequireSingleLine(kContentTransferEncoding, encoding);
    RequireSingleLine("Sender", Sender);
    RequireSingleLine("Reply-To", ReplyTo);
    RequireSingleLine("Organization", Organization);
    RequireSingleLine("Disposition-Notification-To", ReceiptRecipient);
    RequireSingleLine("References", References);
    RequireSingleLines(ExtraHeaders);

    // The locale's charset decides how Subject, Organization and the address headers are encoded.
    const THeaderCharset charset = SelectHeaderCharset();
    auto headers = std::make_unique<TIdHeaderList>();
    // SetValue appends each new header, so the lines follow the order of these calls. BccList gets
    // no header.
    SetHeader(*headers, "From", FormatAddressForHeader(From, charset));
    SetHeader(*headers, "Subject", EncodeHeaderText(Subject, {}, charset));
    SetHeader(*headers, "To", FormatAddressListForHeader(Recipients, charset));
    SetHeader(*headers, "Cc", FormatAddressListForHeader(CCList, charset));
    SetHeader(*headers, "Newsgroups", CommaText(NewsGroups));
    SetHeader(*headers, kContentType, contentType);
    // MIME-Version is written only when the message has parts.
    if (Parts.Count() > 0) {
        SetHeader(*headers, "MIME-Version", kMimeVersion);
    }
    SetHeader(*headers, kContentTransferEncoding, encoding);
    // Sender goes in as its Text(), not through FormatAddressForHeader.
    SetHeader(*headers, "Sender", Sender.Text());
    SetHeader(*headers, "Reply-To", FormatAddressListForHeader(ReplyTo, charset));
    SetHeader(*headers, "Organization", EncodeHeaderText(Organization, {}, charset));
    SetHeader(*headers, "Disposition-Notification-To",
              FormatAddressForHeader(ReceiptRecipient, charset));
    SetHeader(*headers, "References", References);
    // A Date of 0 takes Now(). FormatMessageDate can raise EIdFailedToRetreiveTimeZoneInfo when
    // the local offset cannot be read.
    SetHeader(*headers, "Date", FormatMessageDate(UseNowForDate() ? Now() : Date));
    SetHeader(*headers, "Message-ID", NewMessageId(From.Address));
    // Priority runs from mpHighest (0) to mpLowest (4), so X-Priority is 1 to 5; mpNormal gives
    // "3".
    SetHeader(*headers, "X-Priority", std::to_string(static_cast<int>(Priority) + 1));
    SetHeader(*headers, "X-Library", kLibraryName);
    // Extra lines are added as they are, neither folded nor encoded. A name that repeats a
    // generated header gives a second line.
    for (const std::string& line : ExtraHeaders) {
        headers->Add(line);
    }
    return headers;
}
