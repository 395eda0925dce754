/*
 * Moves group data between the group file, the main window's target list and the peers. SendGroups
 * broadcasts the file, RebuildTargetList derives the target entries from it, and onGroupsReceived
 * stores a received file and then rebuilds. FApplyFailed lasts from one reception to the next, so
 * a failure is reported only when the outcome changes.
 */
#include "groups/GroupDistribution.h"

#include "groups/GroupFile.h"
#include "groups/GroupOps.h"
#include "platform/MessageBoxes.h"

#include <utility>

TGroupDistribution::TGroupDistribution(QByteArray computerName, SendDatagramFn sendDatagram,
                                       SetGroupEntriesFn setGroupEntries, IMessageBoxes& boxes)
    : FComputerName(std::move(computerName)), FSendDatagram(std::move(sendDatagram)),
      FSetGroupEntries(std::move(setGroupEntries)), FBoxes(boxes) {}

QByteArray TGroupDistribution::groupsDatagram(const QByteArray& computerName, const QByteArray& payload) {
    return computerName + ':' + kGroupsKeyword + payload;
}

bool TGroupDistribution::SendGroups() {
    const QByteArray datagram = groupsDatagram(FComputerName, ReadFileText(FGroupsFile));
    // With no send callback the result is false and nothing is sent.
    return FSendDatagram && FSendDatagram(QByteArrayLiteral("*"), datagram);
}

void TGroupDistribution::RebuildTargetList() {
    TGroupFile::LoadStatus status = TGroupFile::LoadStatus::Missing;
    QString reason;
    const TGroupFile file = TGroupFile::load(FGroupsFile, &status, &reason);
    if (status == TGroupFile::LoadStatus::Unreadable) {
        FBoxes.show(groupFileUnreadableText(FGroupsFile, reason), IMessageBoxes::Icon::Error);
        return;
    }
    // The file is loaded even without a setter, so an unreadable file is still reported.
    if (!FSetGroupEntries)
        return;
    QList<QByteArray> entries = file.groupNames();
    for (QByteArray& entry : entries)
        entry = groupEntryText(entry);
    FSetGroupEntries(entries);
}

void TGroupDistribution::onGroupsReceived(const QByteArray& payload) {
    if (payload.isEmpty())
        return;
    QString reason;
    const bool applied = ApplyReceivedGroups(FGroupsFile, payload, &reason);
    // Said once until a distribution is stored again; a stored one takes the notice away.
    if (FReport && applied == FApplyFailed)
        FReport(applied ? QString() : QStringLiteral("Empfangene Gruppen nicht gespeichert: ") + reason);
    FApplyFailed = !applied;
    RebuildTargetList();
}
