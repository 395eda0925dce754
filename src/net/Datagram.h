#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QMetaType>

// The text of one datagram: sender computer name + ":" + keyword + payload.
// Every keyword ends in its own colon; keywords are compared exactly.
namespace Datagram {

inline constexpr char kConnect[] = "KVPALAVEROCONNECT:";
inline constexpr char kDisconnect[] = "KVPALAVERODISCONNECT:";
inline constexpr char kRefresh[] = "KVPALAVEROREFRESH:";
inline constexpr char kGroups[] = "KVPALAVEROGROUPS:";
inline constexpr char kData[] = "KVPALAVERODATA:";

// The endpoint's datagram buffer. A text is sent only when its length plus 100
// fits into it (at most 8 092 bytes); datagrams of up to this size are received.
constexpr qsizetype kBufferSize = 8192;
constexpr qsizetype kHeadroom = 100;
constexpr qsizetype kMaxTextSize = kBufferSize - kHeadroom;
// What the user is told about a text that does not fit.
inline constexpr char16_t kTooLongText[] = u"Text der Nachricht ist zu lang, bitte kürzen!";

// sender + ":" + keyword + payload
QByteArray build(const QByteArray& sender, const char* keyword, const QByteArray& payload = {});

} // namespace Datagram

// One received datagram, split into its parts. The endpoint makes it and hands
// it on; every reaction to the datagram reads what it needs from this value.
// All text is Windows-1252 as received.
struct TDatagram {
    enum class Kind { Unknown, Connect, Disconnect, Refresh, Groups, Data };

    QByteArray bytes;      // the whole datagram
    QByteArray source;     // the sender's address as text ("192.168.1.17", "fe80::1%eth0")
    QByteArray senderName; // the text before the first ':'; empty when there is none or it begins the text
    Kind kind = Kind::Unknown;
    QByteArray payload;    // the text after the keyword; empty for an unknown keyword

    // Splits `bytes` from `source`. With `nameBuffer` the sender name is made in
    // that buffer when nobody else holds it, so that a stream of datagrams
    // allocates nothing for the name (the value shares the buffer; a value still
    // held keeps its copy).
    static TDatagram parse(const QByteArray& bytes, const QByteArray& source, QByteArray* nameBuffer = nullptr);
    // The length of the sender name at the front of `text`: up to the first
    // ':', 0 when there is none or the text begins with one.
    static qsizetype SplitSenderName(QByteArrayView text);

    // True when `name` can be a computer name. A name with ',', '*', '<', '>',
    // '"', a blank or a control character, or one made of digits and dots only,
    // would be read as another recipient (a list, everyone, a group, an address)
    // when the user answers; datagrams that carry one are ignored.
    // A name longer than kMaxNameLength bytes (no computer's is) is none either.
    static bool isComputerName(QByteArrayView name);
    static constexpr qsizetype kMaxNameLength = 255;
};

Q_DECLARE_METATYPE(TDatagram)
