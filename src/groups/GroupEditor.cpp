/*
 * Keeps the state behind the groups dialog: the sorted computer list with its ticks, the group
 * names, the selected row, and a loaded copy of the group file (FStore) that edits change until it
 * is saved. runGroupEditing fixes the order of a session: fillComputers, FormShow, the shown
 * dialog, FormClose, a rebuild of the target list and, when it was asked for at save, a broadcast.
 * Every visible change emits changed.
 */
#include "groups/GroupEditor.h"

#include "core/Ansi.h"
#include "core/TextUtil.h"
#include "groups/GroupDistribution.h"
#include "groups/GroupOps.h"
#include "platform/MessageBoxes.h"

#include <QDir>
#include <QSet>

#include <algorithm>

namespace {

const QString kCaptionGroups = QStringLiteral("Gruppen einrichten");

// Names compare case-folded, so PC-b sorts between pc-a and PC-C.
QString sortKey(const QByteArray& name) {
    return Ansi::toUnicode(name).toCaseFolded();
}

// The name as entered, without line breaks and other control characters:
// pasted into the field they would break the group file's lines.
QByteArray groupName(const QString& entered) {
    QString name = entered;
    // Only codes below 32 are removed; every other character passes unchanged.
    name.removeIf([](QChar c) { return c.unicode() < 32; });
    return Ansi::fromUnicode(name);
}

} // namespace

TGroupEditor::TGroupEditor(IMessageBoxes& boxes, IGroupNamePrompt& prompt, QObject* parent)
    : QObject(parent), FBoxes(boxes), FPrompt(&prompt) {}

// Lists this computer first, then every target entry that is not a group, trimmed. Groups and the
// selection are reset as well.
void TGroupEditor::fillComputers(const QByteArray& computerName, const QList<QByteArray>& targetTexts) {
    FGroups.clear();
    FSelected = -1;
    FComputers.clear();
    FComputers.reserve(targetTexts.size() + 1);
    FComputers.append({computerName, sortKey(computerName), false});
    for (const QByteArray& text : targetTexts) {
        if (!isGroupEntry(text)) {
            const QByteArray name = TextUtil::trim(text);
            FComputers.append({name, sortKey(name), false});
        }
    }
    // Sorted once; equal keys keep the order of adding, as one by one.
    std::stable_sort(FComputers.begin(), FComputers.end(),
                     [](const TComputer& a, const TComputer& b) { return a.key < b.key; });
    Q_EMIT changed();
}

void TGroupEditor::addComputer(const QByteArray& name) {
    TComputer computer{name, sortKey(name), false};
    // upper_bound puts a new name after all names with an equal key, the same order the stable
    // sort in fillComputers gives.
    const auto at = std::upper_bound(FComputers.begin(), FComputers.end(), computer,
                                     [](const TComputer& a, const TComputer& b) { return a.key < b.key; });
    FComputers.insert(at, std::move(computer));
}

bool TGroupEditor::FormShow() {
    FDistributionRequested = false;
    TGroupFile::LoadStatus status = TGroupFile::LoadStatus::Missing;
    QString reason;
    TGroupFile file = TGroupFile::load(FGroupsFile, &status, &reason);
    if (status == TGroupFile::LoadStatus::Unreadable) {
        // Without a store the edit handlers change nothing, and ButtonSaveClick returns false.
        FStore.reset();
        FBoxes.show(groupFileUnreadableText(FGroupsFile, reason), IMessageBoxes::Icon::Error);
        return false;
    }
    FStore = std::move(file);
    // The store is the file as it is: nothing unsaved yet.
    FModified = false;
    FGroups = FStore->groupNames();
    FSelected = -1;
    if (!FGroups.isEmpty()) {
        FSelected = 0;
        ShowGroupMembers(FGroups.first());
    }
    Q_EMIT changed();
    return true;
}

void TGroupEditor::FormClose() {
    FStore.reset();
}

void TGroupEditor::ShowGroupMembers(const QByteArray& name) {
    // Members missing from the list are added so that they can be shown ticked. With no store,
    // every computer ends up unticked.
    const QList<QByteArray> members = FStore ? FStore->members(name) : QList<QByteArray>();
    const QSet<QByteArray> memberSet(members.cbegin(), members.cend());
    QSet<QByteArray> listed;
    for (const TComputer& computer : std::as_const(FComputers))
        listed.insert(computer.name);
    for (const QByteArray& member : members) {
        if (!listed.contains(member)) {
            listed.insert(member);
            addComputer(member);
        }
    }
    for (TComputer& computer : FComputers)
        computer.ticked = memberSet.contains(computer.name);
    Q_EMIT changed();
}

void TGroupEditor::untickAll() {
    for (TComputer& computer : FComputers)
        computer.ticked = false;
}

void TGroupEditor::setModified() {
    FModified = true;
    Q_EMIT changed();
}

void TGroupEditor::ListBoxGroupsClick(int row) {
    FSelected = row >= 0 && row < FGroups.size() ? row : -1;
    if (FSelected < 0) {
        untickAll();
        Q_EMIT changed();
        return;
    }
    ShowGroupMembers(FGroups.at(FSelected));
}

void TGroupEditor::CheckListBoxComputersClickCheck(int row, bool ticked) {
    if (row < 0 || row >= FComputers.size())
        return;
    // Without a selected group the tick is undone and the user is asked to choose a group first.
    if (FSelected < 0 || !FStore) {
        FComputers[row].ticked = false;
        Q_EMIT changed();
        FBoxes.show(QStringLiteral("Bitte zuerst eine Gruppe auswählen!"));
        return;
    }
    FComputers[row].ticked = ticked;
    // Rebuilt from every ticked row in list order, each name followed by a comma. trim leaves the
    // commas, so the text reads like pc-a,pc-b, and is empty when nothing is ticked.
    QByteArray members;
    for (const TComputer& computer : std::as_const(FComputers)) {
        if (computer.ticked)
            members += computer.name + ',';
    }
    FStore->setMembersText(FGroups.at(FSelected), TextUtil::trim(members));
    setModified();
}

void TGroupEditor::ButtonNewGroupClick() {
    if (!FStore)
        return;
    const std::optional<QString> entered = FPrompt->askGroupName(QString());
    if (!entered)
        return;
    const QByteArray name = groupName(*entered);
    // Appended and selected. ShowGroupMembers then ticks whatever the store holds under the new
    // name.
    FGroups.append(name);
    FSelected = int(FGroups.size()) - 1;
    ShowGroupMembers(name);
    setModified();
}

void TGroupEditor::ListBoxGroupsDblClick() {
    if (FSelected < 0 || !FStore)
        return;
    const QByteArray oldName = FGroups.at(FSelected);
    const std::optional<QString> entered = FPrompt->askGroupName(Ansi::toUnicode(oldName));
    if (!entered)
        return;
    const QByteArray newName = groupName(*entered);
    FGroups[FSelected] = newName;
    // Read under the old name before removeGroup, otherwise the members would be lost.
    const QByteArray members = FStore->membersText(oldName);
    FStore->removeGroup(oldName);
    FStore->setMembersText(newName, members);
    setModified();
}

void TGroupEditor::ButtonDeleteGroupClick() {
    if (FSelected < 0 || !FStore)
        return;
    const QByteArray name = FGroups.at(FSelected);
    if (!FBoxes.ask(QStringLiteral("Gruppe löschen"),
                    QStringLiteral("Soll die Gruppe ") + Ansi::toUnicode(name) +
                        QStringLiteral(" wirklich gelöscht werden?"),
                    IMessageBoxes::Icon::Question))
        return;
    FGroups.removeAt(FSelected);
    FStore->removeGroup(name);
    // After the removal no group is selected, and every computer is unticked.
    ListBoxGroupsClick(-1);
    setModified();
}

bool TGroupEditor::ButtonSaveClick() {
    if (!FStore)
        return false;
    QString reason;
    // A failed save keeps FModified set and asks nothing about distribution.
    if (!FStore->save(FGroupsFile, &reason)) {
        FBoxes.show(QStringLiteral("Die Gruppendatei kann nicht gespeichert werden: ") +
                        QDir::toNativeSeparators(FGroupsFile) + QStringLiteral("\r\n") + reason,
                    IMessageBoxes::Icon::Error);
        return false;
    }
    FModified = false;
    Q_EMIT changed();
    // Only recorded here; runGroupEditing broadcasts after the dialog has closed and the target
    // list has been rebuilt.
    if (FBoxes.ask(kCaptionGroups,
                   QStringLiteral("Sollen die Gruppeneinstellungen auf allen erreichbaren Palavero-Computern "
                                  "überschrieben werden?"),
                   IMessageBoxes::Icon::Question))
        FDistributionRequested = true;
    return true;
}

bool TGroupEditor::ButtonCloseClick() {
    // With unsaved changes, yes saves and the save's result decides; no closes and drops the
    // changes.
    if (FModified && FBoxes.ask(kCaptionGroups, QStringLiteral("Sollen die Änderungen gespeichert werden?"),
                                IMessageBoxes::Icon::Question))
        return ButtonSaveClick();
    return true;
}

// Reads and resets in one step, so one save leads to at most one broadcast.
bool TGroupEditor::takeDistributionRequest() {
    const bool requested = FDistributionRequested;
    FDistributionRequested = false;
    return requested;
}

void runGroupEditing(TGroupEditor& editor, TGroupDistribution& distribution,
                     const QList<QByteArray>& targetTexts, const std::function<void()>& showEditor) {
    // Filled before FormShow, which ticks the first group's members against this list.
    editor.fillComputers(distribution.computerName(), targetTexts);
    if (!editor.FormShow())
        return;
    showEditor();
    editor.FormClose();
    // Runs after every shown session, saved or not, so the target list follows the file as it
    // stands.
    distribution.RebuildTargetList();
    if (editor.takeDistributionRequest())
        distribution.SendGroups();
}
