#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

// The other subsystems sending consults, as plain callbacks.
struct TSendServices {
    QByteArray computerName;
    std::function<QString()> snippetFile;
    // Target list lookup, letter case ignored: the entry's FIPAddress, nullopt when unlisted.
    std::function<std::optional<QByteArray>(const QByteArray& name)> addressOf;
    // Whether the target list holds an entry with exactly this text (letter case counts).
    // Unset when no target list is known: the members of a group are then not filtered.
    std::function<bool(const QByteArray& name)> isListedExact;
    // The trimmed "Members" value of the group; nullopt when the group file is missing.
    std::function<std::optional<QByteArray>(const QByteArray& group)> groupMembers;
    // SendDatagram of the endpoint: host is an address, a host name or "*"; true on success.
    std::function<bool(const QByteArray& host, const QByteArray& datagram)> sendDatagram;
    // Why the last sendDatagram refused its destination (an address that is not
    // one computer's); empty, or unset, when it merely failed.
    std::function<QString()> sendRefusal;
};

// Where one message goes, by the sending rules: a group entry "<name>" is
// replaced by the group's member list, the recipient text is split into names,
// each listed name is sent to by its address, and the members of a group with
// two or more members that the target list does not hold are left out.
struct TSendPlan {
    // The recipient text after group resolution (FLastTarget); empty when the
    // text names no recipient.
    QByteArray recipient;
    bool isGroup = false;
    // A group of two or more members none of which is in the target list.
    bool groupUnreachable = false;
    // The hosts to send to, in order: an address, a name or "*"; empty ones left out.
    QList<QByteArray> hosts;
};

// "Nachricht an PC-X nicht gesendet: <reason>.": one destination that failed.
QString sendFailureText(const QByteArray& host, const QString& reason);

// The plan for the recipient text as typed. Uses the lookups of the services;
// failures while the group is read leave the text as it was.
TSendPlan planSend(const QByteArray& typedRecipient, const TSendServices& services);
