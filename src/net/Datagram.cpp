/*
 * Builds outgoing datagrams as sender name, colon, keyword and payload, and parses received bytes
 * back into sender name, kind and payload. isComputerName decides whether a text can be a computer
 * name.
 */
#include "net/Datagram.h"

#include <cstring>
#include <utility>

namespace {

qsizetype keywordLength(QByteArrayView text, const char* keyword) {
    const QByteArrayView word(keyword, qsizetype(std::strlen(keyword)));
    return text.startsWith(word) ? word.size() : -1;
}

} // namespace

namespace Datagram {

QByteArray build(const QByteArray& sender, const char* keyword, const QByteArray& payload) {
    const qsizetype keywordLength = qsizetype(std::strlen(keyword));
    QByteArray text;
    // The reserve is the exact final size, so the appends need no reallocation.
    text.reserve(sender.size() + 1 + keywordLength + payload.size());
    text.append(sender);
    text.append(':');
    text.append(keyword, keywordLength);
    text.append(payload);
    return text;
}

} // namespace Datagram

TDatagram TDatagram::parse(const QByteArray& bytes, const QByteArray& source, QByteArray* nameBuffer) {
    TDatagram d;
    d.bytes = bytes;
    d.source = source;
    // Without a colon, or with one at the start, the length is 0 and the datagram comes back with
    // an empty sender name and its kind as initialised.
    const qsizetype nameLength = SplitSenderName(bytes);
    if (nameBuffer) {
        // Into the buffer of the previous name when nobody else holds it.
        nameBuffer->resize(nameLength);
        if (nameLength > 0)
            std::memcpy(nameBuffer->data(), bytes.constData(), size_t(nameLength));
        d.senderName = *nameBuffer;
    } else {
        d.senderName = bytes.left(nameLength);
    }
    if (nameLength == 0)
        return d;

    const QByteArrayView rest = QByteArrayView(bytes).sliced(nameLength + 1);
    static constexpr std::pair<const char*, Kind> kKeywords[] = {
        {Datagram::kConnect, Kind::Connect}, {Datagram::kDisconnect, Kind::Disconnect},
        {Datagram::kRefresh, Kind::Refresh}, {Datagram::kGroups, Kind::Groups},
        {Datagram::kData, Kind::Data}};
    // The first keyword the rest begins with wins, so the table order decides between keywords
    // where one begins another. No match leaves the kind as initialised.
    for (const auto& [keyword, kind] : kKeywords) {
        const qsizetype length = keywordLength(rest, keyword);
        if (length < 0)
            continue;
        d.kind = kind;
        // A keyword with nothing after it leaves the payload empty.
        if (rest.size() > length)
            d.payload = rest.sliced(length).toByteArray();
        break;
    }
    return d;
}

qsizetype TDatagram::SplitSenderName(QByteArrayView text) {
    const qsizetype colon = text.indexOf(':');
    return colon > 0 ? colon : 0;
}

bool TDatagram::isComputerName(QByteArrayView name) {
    if (name.size() > kMaxNameLength)
        return false;
    bool onlyDigitsAndDots = true;
    for (const char c : name) {
        const auto u = static_cast<unsigned char>(c);
        // Bytes above 127 are allowed. Control bytes, the blank, DEL and the listed characters are
        // not.
        if (u <= 32 || u == 127 || c == ',' || c == '*' || c == '<' || c == '>' || c == '"')
            return false;
        if (c != '.' && (c < '0' || c > '9'))
            onlyDigitsAndDots = false;
    }
    return !name.isEmpty() && !onlyDigitsAndDots;
}
