/*
 * Builds one computer's group distribution for tests, wired as the program wires it. A TTargetList
 * is named for the computer. The send callback records each host and text in `sent` and answers
 * with `sendResult`. The entries callback replaces the target list's group entries. Fake message
 * boxes stand in for the dialogs. fileBytes and writeBytes read and write whole files for the
 * checks.
 */
#pragma once

#include "common/Fakes.h"

#include "groups/GroupDistribution.h"
#include "groups/GroupOps.h"
#include "net/TargetList.h"

#include <QDir>
#include <QFile>

// One computer's groups side as the program wires it: the distribution with
// the real target list, the endpoint recorded.
struct TGroupPeer {
    // Members are built in declaration order, not initializer order: boxes, targets, sent and
    // sendResult exist before groups, whose callbacks and box reference use them.
    explicit TGroupPeer(const QString& dir, const QByteArray& name = "PC-TEST")
        : targets(name),
          groups(
              name,
              [this](const QByteArray& host, const QByteArray& text) {
                  sent.append({host, text});
                  return sendResult;
              },
              [this](const QList<QByteArray>& entries) { targets.replaceEntries(isGroupEntry, entries); },
              boxes) {
        groups.SetGroupsFile(QDir(dir).filePath(QStringLiteral("PalaveroGroups.ini")));
    }
    TFakeMessageBoxes boxes;
    TTargetList targets;
    QList<std::pair<QByteArray, QByteArray>> sent;
    // True by default, so every send succeeds unless a test sets it to false.
    bool sendResult = true;
    TGroupDistribution groups;
};

inline QByteArray fileBytes(const QString& path) {
    QFile f(path);
    // A marker instead of empty bytes, so a missing file never equals an empty expectation.
    if (!f.open(QIODevice::ReadOnly))
        return QByteArrayLiteral("<unreadable>");
    return f.readAll();
}

inline bool writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    // Fails too when fewer bytes were written than given.
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}
