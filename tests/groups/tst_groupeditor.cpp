/*
 * Drives the group editor and its Qt windows. TEditorFixture gives each test a temporary group
 * file, a peer wired like the program, a queued name prompt and an editor on the peer's file.
 * `open` starts an editing run. Tests then call the editor's click handlers and check the store,
 * the written file, the message boxes and what the peer sent. runGroupEditing wraps a whole run
 * from reading the file to closing it. The window tests build TFormGroups directly and check
 * captions by locale, geometry, escaped names, and that list and button events reach the editor.
 */
#include "GroupPeer.h"
#include "common/Fakes.h"
#include "common/TestMain.h"

#include "groups/FormGroups.h"
#include "groups/GroupEditor.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>

#include <optional>

namespace {

// Answers the name prompt from a queue; cancelled when it is empty.
class TFakePrompt : public IGroupNamePrompt {
  public:
    // Answers are dequeued in order. An empty queue, or a queued nullopt, means the prompt was
    // cancelled.
    QQueue<std::optional<QString>> answers;
    QStringList asked; // the name the prompt started from, each time
    std::optional<QString> askGroupName(const QString& name) override {
        asked << name;
        return answers.isEmpty() ? std::nullopt : answers.dequeue();
    }
};

// An editor on a group file of its own, with the distribution and the target
// list of the program.
struct TEditorFixture {
    QTemporaryDir dir;
    // Declared after `dir` so the group file lies in the temporary folder. The editor comes after
    // the peer and the prompt because it is built from them.
    TGroupPeer peer{dir.path()};
    TFakePrompt prompt;
    TGroupEditor editor{peer.boxes, prompt};
    QList<QByteArray> targets{"PC1", "PC2", "PC3"};

    // The editor works on the same file the distribution reads and writes.
    TEditorFixture() { editor.SetGroupsFile(file()); }
    QString file() const { return peer.groups.groupsFile(); }
    // The start of an editing run on a file with these bytes (none: no file).
    bool open(const std::optional<QByteArray>& bytes) {
        // With nullopt nothing is written, so the file stays as it was or absent.
        if (bytes && !writeBytes(file(), *bytes))
            return false;
        // "PC-TEST" is the own name the peer was built with. It is listed before the targets.
        editor.fillComputers("PC-TEST", targets);
        return editor.FormShow();
    }
    // The computer list, a ticked one marked with "*".
    QByteArray computers() const {
        // For example "PC-TEST PC1* PC2": the names in list order, ticked ones suffixed with "*".
        QByteArrayList out;
        for (const TGroupEditor::TComputer& c : editor.computers())
            out << c.name + (c.ticked ? "*" : "");
        return out.join(' ');
    }
    // Gives -1 for an unlisted computer, which tick passes to the handler unchanged.
    int row(const QByteArray& computer) const {
        for (qsizetype i = 0; i < editor.computers().size(); ++i) {
            if (editor.computers().at(i).name == computer)
                return int(i);
        }
        return -1;
    }
    void tick(const QByteArray& computer, bool ticked = true) {
        editor.CheckListBoxComputersClickCheck(row(computer), ticked);
    }
    QByteArray members(const QByteArray& group) const { return editor.store()->membersText(group); }
};

// Types the text key by key, as a keyboard would (also characters beyond ASCII).
void typeText(QWidget* widget, const QString& text) {
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key(c.toUpper().unicode()), QString(c), Qt::NoModifier);
}

// Group A holds PC1 and group B holds PC2, in the file's CRLF form.
const QByteArray kTwoGroups = "[A]\r\nMembers=PC1,\r\n\r\n[B]\r\nMembers=PC2,\r\n\r\n";
const QString kDistributionQuestion = QStringLiteral(
    "Sollen die Gruppeneinstellungen auf allen erreichbaren Palavero-Computern überschrieben werden?");
const QString kSaveQuestion = QStringLiteral("Sollen die Änderungen gespeichert werden?");

} // namespace

class TestGroupEditor : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    void nameFilter_data();
    void nameFilter();
    void nameFilterLeavesPasteAlone();
    void showGroupMembers_data();
    void showGroupMembers();
    void unreachableMemberStaysListed();
    void tickRewritesMembersInListOrder();
    void tickWithoutGroup();
    void newGroup();
    void rename_data();
    void rename();
    void deleteGroup();
    void saveAndClose_data();
    void saveAndClose();
    void saveFailure();
    void unreadableFileIsNotEdited();
    void groupsReceivedWhileOpen();

    void formCaptions_data();
    void formCaptions();
    void formLayout();
    void formShowsAndForwards();
    void formShowsNamesVisibly();
};

// ---------------------------------------------------------------- name prompt

void TestGroupEditor::nameFilter_data() {
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("key"); // pressed after typing; 0 for none
    QTest::addColumn<QString>("after");
    // Typing accepts letters including umlauts and ß, digits and the dash.
    QTest::newRow("letters, digits, dash")
        << QString() << QStringLiteral("Team-7b") << 0 << QStringLiteral("Team-7b");
    QTest::newRow("umlauts and sharp s")
        << QString() << QStringLiteral("ÄÖÜäöüß") << 0 << QStringLiteral("ÄÖÜäöüß");
    // Blank, underscore, é and dot are dropped, so only the x reaches "ab".
    QTest::newRow("blank, underscore, é, dot")
        << QStringLiteral("ab") << QStringLiteral(" _é.x") << 0 << QStringLiteral("abx");
    QTest::newRow("Backspace does not delete")
        << QStringLiteral("abc") << QString() << int(Qt::Key_Backspace) << QStringLiteral("abc");
    QTest::newRow("Enter") << QStringLiteral("abc") << QString() << int(Qt::Key_Return)
                           << QStringLiteral("abc");
    QTest::newRow("Escape") << QStringLiteral("abc") << QString() << int(Qt::Key_Escape)
                            << QStringLiteral("abc");
    // Delete removes the character after the cursor. Backspace, Enter and Escape change nothing.
    QTest::newRow("Delete types nothing, so it works")
        << QStringLiteral("abc") << QString() << int(Qt::Key_Delete) << QStringLiteral("ab");
    // Text set through setText bypasses the filter; only the typed ä is checked.
    QTest::newRow("set by the program: not filtered")
        << QStringLiteral("a b_é") << QStringLiteral("ä") << 0 << QStringLiteral("a b_éä");
}

void TestGroupEditor::nameFilter() {
    QFETCH(QString, before);
    QFETCH(QString, typed);
    QFETCH(int, key);
    QFETCH(QString, after);
    TFormNewGroup prompt;
    prompt.show();
    QVERIFY(QTest::qWaitForWindowExposed(&prompt));
    prompt.EditGroupName->setText(before);
    prompt.EditGroupName->setFocus();
    if (key == Qt::Key_Delete)
        prompt.EditGroupName->setCursorPosition(before.size() - 1);
    typeText(prompt.EditGroupName, typed);
    if (key)
        QTest::keyClick(prompt.EditGroupName, Qt::Key(key));
    QCOMPARE(prompt.EditGroupName->text(), after);
    QVERIFY(prompt.isVisible()); // neither Enter nor Escape closes it
    // The key goes to the window itself this time, not to the field.
    QTest::keyClick(&prompt, Qt::Key_Escape);
    QVERIFY(prompt.isVisible());
}

void TestGroupEditor::nameFilterLeavesPasteAlone() {
    TFormNewGroup prompt;
    prompt.show();
    QVERIFY(QTest::qWaitForWindowExposed(&prompt));
    // The clipboard holds characters the filter would refuse when typed.
    QGuiApplication::clipboard()->setText(QStringLiteral("x y_é"));
    prompt.EditGroupName->setText(QStringLiteral("ab"));
    prompt.EditGroupName->setFocus();
    // Ctrl+V types a control character: nothing is pasted.
    QTest::keyClick(prompt.EditGroupName, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(prompt.EditGroupName->text(), QStringLiteral("ab"));
    // Pasted through the context menu, the text is taken as it is.
    prompt.EditGroupName->paste();
    QCOMPARE(prompt.EditGroupName->text(), QStringLiteral("abx y_é"));
}

// ---------------------------------------------------------------- editing

void TestGroupEditor::showGroupMembers_data() {
    QTest::addColumn<QList<QByteArray>>("targets");
    QTest::addColumn<QByteArray>("members");
    QTest::addColumn<QByteArray>("computers");
    QTest::newRow("unreachable member")
        << QList<QByteArray>{"PC1", "PC3"} << QByteArray("PC2,PC1,") << QByteArray("PC-TEST PC1* PC2* PC3");
    // Matching is by the whole name: XPC1 does not tick PC1.
    QTest::newRow("PC1 is not XPC1") << QList<QByteArray>{"PC1", "XPC1"} << QByteArray("XPC1,")
                                     << QByteArray("PC-TEST PC1 XPC1*");
    // Letter case counts for computers, so pc1 is listed apart from PC1.
    QTest::newRow("letter case counts")
        << QList<QByteArray>{"PC1"} << QByteArray("pc1,") << QByteArray("PC-TEST PC1 pc1*");
    // Blanks around names are dropped and empty names ignored, and the own name can be a member.
    QTest::newRow("this computer, blanks, empty names")
        << QList<QByteArray>{"PC1"} << QByteArray(" PC-TEST , ,,PC1") << QByteArray("PC-TEST* PC1*");
    // Angle-bracketed group entries in the target list are not offered as computers, and blanks
    // around targets are dropped.
    QTest::newRow("group entries and blanks in the target list")
        << QList<QByteArray>{" <A>", "PC2 ", "<PC1>"} << QByteArray("PC2,") << QByteArray("PC-TEST PC2*");
    QTest::newRow("no member") << QList<QByteArray>{"PC1"} << QByteArray() << QByteArray("PC-TEST PC1");
}

void TestGroupEditor::showGroupMembers() {
    QFETCH(QList<QByteArray>, targets);
    QFETCH(QByteArray, members);
    QFETCH(QByteArray, computers);
    TEditorFixture f;
    f.targets = targets;
    QVERIFY(f.open("[A]\r\nMembers=" + members + "\r\n"));
    // On opening, the first group is selected and its members ticked.
    QCOMPARE(f.editor.groups(), QByteArrayList({"A"}));
    QCOMPARE(f.editor.selectedGroup(), 0);
    QCOMPARE(f.computers(), computers);
    // Opening and showing a file is not a change.
    QVERIFY(!f.editor.isModified());
}

void TestGroupEditor::unreachableMemberStaysListed() {
    TEditorFixture f;
    f.targets = {"PC1"};
    QVERIFY(f.open("[A]\r\nMembers=PC9,PC1,\r\n[B]\r\nMembers=PC1\r\n"));
    QCOMPARE(f.computers(), QByteArray("PC-TEST PC1* PC9*"));
    // PC9 stays listed for the whole run even though group B lacks it; it is just unticked.
    f.editor.ListBoxGroupsClick(1);
    QCOMPARE(f.computers(), QByteArray("PC-TEST PC1* PC9"));
    // Deselecting leaves every computer listed and none ticked.
    f.editor.ListBoxGroupsClick(-1);
    QCOMPARE(f.computers(), QByteArray("PC-TEST PC1 PC9"));
    // The next run starts from the target list again.
    f.editor.FormClose();
    // The new file lacks PC9 and the targets lack it too, so it is gone.
    QVERIFY(f.open("[B]\r\nMembers=PC1\r\n"));
    QCOMPARE(f.computers(), QByteArray("PC-TEST PC1*"));
}

void TestGroupEditor::tickRewritesMembersInListOrder() {
    TEditorFixture f;
    QVERIFY(f.open("[A]\r\nMembers=PC2,PC1,\r\n"));
    QCOMPARE(f.computers(), QByteArray("PC-TEST PC1* PC2* PC3"));
    f.tick("PC3");
    // Members are rewritten in list order, not tick order: "PC2,PC1," plus PC3 becomes
    // "PC1,PC2,PC3,".
    QCOMPARE(f.members("A"), QByteArray("PC1,PC2,PC3,"));
    QVERIFY(f.editor.isModified());
    f.tick("PC3", false);
    QCOMPARE(f.members("A"), QByteArray("PC1,PC2,"));
    f.tick("PC1", false);
    f.tick("PC2", false);
    // With every tick removed, the members text is empty.
    QCOMPARE(f.members("A"), QByteArray());
    QCOMPARE(f.computers(), QByteArray("PC-TEST PC1 PC2 PC3"));
    // Ticking with a group selected shows no box.
    QVERIFY(f.peer.boxes.boxes.isEmpty());
}

void TestGroupEditor::tickWithoutGroup() {
    TEditorFixture f;
    QVERIFY(f.open(std::nullopt));
    QCOMPARE(f.editor.selectedGroup(), -1);
    f.tick("PC2");
    // The tick is taken back, since there is no group to hold it.
    QCOMPARE(f.computers(), QByteArray("PC-TEST PC1 PC2 PC3"));
    QCOMPARE(f.peer.boxes.texts(), QStringList{QStringLiteral("Bitte zuerst eine Gruppe auswählen!")});
    // A plain notice, not a question.
    QVERIFY(!f.peer.boxes.boxes.first().question);
    QVERIFY(!f.editor.isModified());
    QVERIFY(f.editor.store()->isEmpty());
}

void TestGroupEditor::newGroup() {
    TEditorFixture f;
    QVERIFY(f.open(kTwoGroups));
    // Cancelled: nothing.
    f.editor.ButtonNewGroupClick();
    QCOMPARE(f.prompt.asked, QStringList{QString()});
    QCOMPARE(f.editor.groups(), QByteArrayList({"A", "B"}));
    QVERIFY(!f.editor.isModified());

    // Taken as entered, selected, nothing ticked; line breaks pasted into the
    // field do not reach the file.
    f.prompt.answers << QStringLiteral("Neu\r\n[X]") << QStringLiteral("Leer");
    f.editor.ButtonNewGroupClick();
    QCOMPARE(f.editor.groups(), QByteArrayList({"A", "B", "Neu[X]"}));
    QCOMPARE(f.editor.selectedGroup(), 2);
    QCOMPARE(f.computers(), QByteArray("PC-TEST PC1 PC2 PC3"));
    QVERIFY(f.editor.isModified());
    f.tick("PC3");
    // A group that never gets a tick is not written.
    f.editor.ButtonNewGroupClick();
    QCOMPARE(f.editor.groups(), QByteArrayList({"A", "B", "Neu[X]", "Leer"}));
    QVERIFY(f.editor.ButtonSaveClick());
    // The new group's section follows the existing ones, and "Leer", having no members, is left
    // out.
    QCOMPARE(fileBytes(f.file()), kTwoGroups + "[Neu[X]]\r\nMembers=PC3,\r\n\r\n");
    f.editor.FormClose();
    // A new run reads the file again, so "Leer" is gone.
    QVERIFY(f.open(std::nullopt));
    QCOMPARE(f.editor.groups(), QByteArrayList({"A", "B", "Neu[X]"}));
    f.editor.ListBoxGroupsClick(2);
    QCOMPARE(f.computers(), QByteArray("PC-TEST PC1 PC2 PC3*"));

    // The name of an existing group shows that group's members.
    f.prompt.answers << QStringLiteral("a");
    // The lookup ignores letter case here: "a" finds group A and shows its PC1, unlike computer
    // names.
    f.editor.ButtonNewGroupClick();
    QCOMPARE(f.computers(), QByteArray("PC-TEST PC1* PC2 PC3"));
}

void TestGroupEditor::rename_data() {
    QTest::addColumn<QString>("newName");
    QTest::addColumn<QByteArrayList>("listed");
    QTest::addColumn<QByteArray>("written");
    QTest::newRow("new name: section to the end")
        << QStringLiteral("C") << QByteArrayList{"C", "B"}
        << QByteArray("[B]\r\nMembers=PC2,\r\n\r\n[C]\r\nMembers=PC1,\r\n\r\n");
    // Renaming onto B lists B twice. The file keeps a single B with A's members (PC1), and B's own
    // PC2 is gone.
    QTest::newRow("onto an existing group")
        << QStringLiteral("B") << QByteArrayList{"B", "B"} << QByteArray("[B]\r\nMembers=PC1,\r\n\r\n");
    // Even an unchanged name moves the section to the end, and the editor counts it as modified.
    QTest::newRow("same name") << QStringLiteral("A") << QByteArrayList{"A", "B"}
                               << QByteArray("[B]\r\nMembers=PC2,\r\n\r\n[A]\r\nMembers=PC1,\r\n\r\n");
}

void TestGroupEditor::rename() {
    QFETCH(QString, newName);
    QFETCH(QByteArrayList, listed);
    QFETCH(QByteArray, written);
    TEditorFixture f;
    QVERIFY(f.open(kTwoGroups));
    // Cancelled, or nothing selected: nothing.
    f.editor.ListBoxGroupsDblClick();
    f.editor.ListBoxGroupsClick(-1);
    f.prompt.answers << newName;
    f.editor.ListBoxGroupsDblClick();
    QCOMPARE(f.prompt.asked, QStringList{QStringLiteral("A")});
    QVERIFY(!f.editor.isModified());

    f.editor.ListBoxGroupsClick(0);
    f.editor.ListBoxGroupsDblClick();
    QCOMPARE(f.prompt.asked.last(), QStringLiteral("A"));
    QCOMPARE(f.editor.groups(), listed);
    QCOMPARE(f.editor.selectedGroup(), 0);
    QVERIFY(f.editor.isModified());
    QVERIFY(f.editor.ButtonSaveClick());
    QCOMPARE(fileBytes(f.file()), written);
}

void TestGroupEditor::deleteGroup() {
    TEditorFixture f;
    QVERIFY(f.open(kTwoGroups));
    f.editor.ListBoxGroupsClick(1);
    // The first delete is answered No and the second Yes.
    f.peer.boxes.answers << false << true;
    f.editor.ButtonDeleteGroupClick();
    QCOMPARE(f.editor.groups(), QByteArrayList({"A", "B"}));
    QVERIFY(!f.editor.isModified());
    f.editor.ButtonDeleteGroupClick();
    QCOMPARE(f.peer.boxes.boxes.size(), 2);
    const TFakeMessageBoxes::Box& box = f.peer.boxes.boxes.last();
    QCOMPARE(box.caption, QStringLiteral("Gruppe löschen"));
    QCOMPARE(box.text, QStringLiteral("Soll die Gruppe B wirklich gelöscht werden?"));
    QCOMPARE(box.icon, IMessageBoxes::Icon::Question);
    QVERIFY(box.question);
    QCOMPARE(f.editor.groups(), QByteArrayList({"A"}));
    // After a delete no group is selected and nothing is ticked.
    QCOMPARE(f.editor.selectedGroup(), -1);
    QCOMPARE(f.computers(), QByteArray("PC-TEST PC1 PC2 PC3"));
    QVERIFY(f.editor.isModified());
    // Nothing selected: nothing to delete.
    f.editor.ButtonDeleteGroupClick();
    QCOMPARE(f.peer.boxes.boxes.size(), 2);

    // The last group deleted and saved: an empty file.
    f.editor.ListBoxGroupsClick(0);
    f.peer.boxes.answers << true;
    f.editor.ButtonDeleteGroupClick();
    QVERIFY(f.editor.ButtonSaveClick());
    // Deleting the last group and saving writes an empty file, not no file.
    QCOMPARE(fileBytes(f.file()), QByteArray());
}

// Each step of `script`: tick (PC3 into the selected group A), save,
// close ("Schließen"), closebox (the window's close box). Answers go to the
// questions in order.
void TestGroupEditor::saveAndClose_data() {
    QTest::addColumn<QString>("script");
    QTest::addColumn<QList<bool>>("answers");
    QTest::addColumn<QStringList>("questions");
    QTest::addColumn<QByteArray>("written");
    QTest::addColumn<bool>("distributed");
    const QByteArray before = "[A]\r\nMembers=PC1,\r\n\r\n";
    const QByteArray after = "[A]\r\nMembers=PC1,PC3,\r\n\r\n";
    // Closing unchanged asks nothing and writes nothing.
    QTest::newRow("close, no changes") << "close" << QList<bool>{} << QStringList{} << before << false;
    QTest::newRow("changes, close, No")
        << "tick close" << QList<bool>{false} << QStringList{kSaveQuestion} << before << false;
    QTest::newRow("changes, close, Yes, distribution No")
        << "tick close" << QList<bool>{true, false} << QStringList{kSaveQuestion, kDistributionQuestion}
        << after << false;
    QTest::newRow("changes, close, Yes, distribution Yes")
        << "tick close" << QList<bool>{true, true} << QStringList{kSaveQuestion, kDistributionQuestion}
        << after << true;
    // The window's close box drops the changes without asking.
    QTest::newRow("changes, close box: no question")
        << "tick closebox" << QList<bool>{} << QStringList{} << before << false;
    // The save is distributed (Yes). A second tick removes PC3 again, and closing without saving
    // keeps the saved file, which is what goes out.
    QTest::newRow("save Yes, changes, close No: the saved file goes out")
        << "tick save tick close" << QList<bool>{true, false}
        << QStringList{kDistributionQuestion, kSaveQuestion} << after << true;
    // A later No to the same question does not cancel the earlier Yes, and only one send happens.
    QTest::newRow("save Yes, save No: the request stays")
        << "tick save save close" << QList<bool>{true, false}
        << QStringList{kDistributionQuestion, kDistributionQuestion} << after << true;
    // Saving unchanged still asks about distribution. A No writes and sends nothing new, so the
    // file stays as before.
    QTest::newRow("save No, close") << "save close" << QList<bool>{false}
                                    << QStringList{kDistributionQuestion} << before << false;
}

void TestGroupEditor::saveAndClose() {
    QFETCH(QString, script);
    QFETCH(QList<bool>, answers);
    QFETCH(QStringList, questions);
    QFETCH(QByteArray, written);
    QFETCH(bool, distributed);
    TEditorFixture f;
    // The file exists before the run starts, which reads it first.
    QVERIFY(writeBytes(f.file(), "[A]\r\nMembers=PC1,\r\n\r\n"));
    for (bool answer : answers)
        f.peer.boxes.answers << answer;
    int shown = 0;
    // The callback runs once, while the window would be shown. After the run returns, the editor
    // holds no store.
    runGroupEditing(f.editor, f.peer.groups, f.targets, [&] {
        ++shown;
        for (const QString& step : script.split(QLatin1Char(' '))) {
            if (step == QLatin1String("tick"))
                f.tick("PC3", !f.editor.computers().at(f.row("PC3")).ticked);
            else if (step == QLatin1String("save"))
                QVERIFY(f.editor.ButtonSaveClick());
            else if (step == QLatin1String("close"))
                QVERIFY(f.editor.ButtonCloseClick());
        }
    });
    QCOMPARE(shown, 1);
    QCOMPARE(f.peer.boxes.texts(), questions);
    QVERIFY(f.editor.store() == nullptr);
    QCOMPARE(fileBytes(f.file()), written);
    QCOMPARE(f.peer.sent.size(), distributed ? 1 : 0);
    if (distributed)
        QCOMPARE(f.peer.sent.first(),
                 std::make_pair(QByteArray("*"),
                                QByteArray("PC-TEST:KVPALAVEROGROUPS:") + "[A]\nMembers=PC1,PC3,\n\n"));
    // The distribution request is cleared once the run ends.
    QVERIFY(!f.editor.isDistributionRequested());
    // The target list carries the group entries of the file as it stands after the run.
    QCOMPARE(f.peer.targets.texts(), QByteArrayList({"<A>"}));

    // The next run starts from the file: nothing unsaved, no question.
    f.peer.boxes.boxes.clear();
    // The second run must find nothing unsaved, ask nothing and send nothing more.
    runGroupEditing(f.editor, f.peer.groups, f.targets, [&] {
        QVERIFY(!f.editor.isModified());
        QVERIFY(f.editor.ButtonCloseClick());
    });
    QVERIFY(f.peer.boxes.boxes.isEmpty());
    QCOMPARE(f.peer.sent.size(), distributed ? 1 : 0);
}

void TestGroupEditor::saveFailure() {
    TEditorFixture f;
    // The folder is never created before the first save, so that save fails.
    const QString folder = f.dir.filePath(QStringLiteral("später"));
    const QString path = folder + QStringLiteral("/PalaveroGroups.ini");
    f.editor.SetGroupsFile(path);
    QVERIFY(f.open(std::nullopt));
    f.prompt.answers << QStringLiteral("Neu");
    f.editor.ButtonNewGroupClick();
    f.tick("PC1");
    QVERIFY(!f.editor.ButtonSaveClick());
    QCOMPARE(f.peer.boxes.boxes.size(), 1);
    // The error names the native path and the reason, separated by CRLF.
    QCOMPARE(f.peer.boxes.boxes.first().text,
             QStringLiteral("Die Gruppendatei kann nicht gespeichert werden: ") + QDir::toNativeSeparators(path) +
                 QStringLiteral("\r\nDer Ordner existiert nicht."));
    QCOMPARE(f.peer.boxes.boxes.first().icon, IMessageBoxes::Icon::Error);
    QVERIFY(f.editor.isModified());
    // A failed save requests no distribution.
    QVERIFY(!f.editor.isDistributionRequested());
    // Through "Schließen": the window stays open, with the changes.
    f.peer.boxes.answers << true;
    // False means the window stays open.
    QVERIFY(!f.editor.ButtonCloseClick());
    QCOMPARE(f.peer.boxes.texts().size(), 3);
    QVERIFY(f.editor.isModified());
    // Once the file can be written, the same store is saved.
    QVERIFY(QDir().mkpath(folder));
    // The save question is answered Yes and distribution No.
    f.peer.boxes.answers << true << false;
    QVERIFY(f.editor.ButtonCloseClick());
    QCOMPARE(fileBytes(path), QByteArray("[Neu]\r\nMembers=PC1,\r\n\r\n"));
    QVERIFY(!f.editor.isModified());
}

void TestGroupEditor::unreadableFileIsNotEdited() {
    TEditorFixture f;
    // A folder now sits where the file should be, so reading fails with that reason.
    QVERIFY(QDir().mkpath(f.file()));
    // This existing group entry would be replaced if the file had been read.
    f.peer.targets.AddRemoteComputer("<Alt>", QByteArray());
    bool shown = false;
    runGroupEditing(f.editor, f.peer.groups, f.targets, [&] { shown = true; });
    // The run stops after the error, before the window is shown.
    QVERIFY(!shown);
    QCOMPARE(f.peer.boxes.texts(),
             QStringList{QStringLiteral("Die Gruppendatei kann nicht gelesen werden: ") + QDir::toNativeSeparators(f.file()) +
                         QStringLiteral("\r\nUnter diesem Namen besteht ein Ordner.")});
    QVERIFY(f.editor.store() == nullptr);
    QCOMPARE(f.peer.targets.texts(), QByteArrayList({"<Alt>"}));
    QVERIFY(f.peer.sent.isEmpty());
}

void TestGroupEditor::groupsReceivedWhileOpen() {
    // A distribution from a peer replaces the file under the open editor; the
    // editor keeps its copy, and its "Speichern" writes that copy over it.
    TEditorFixture f;
    QVERIFY(writeBytes(f.file(), "[A]\r\nMembers=PC1,\r\n\r\n"));
    f.peer.boxes.answers << true << false;
    runGroupEditing(f.editor, f.peer.groups, f.targets, [&] {
        // The received text uses LF line ends. It replaces the file and the target list at once.
        f.peer.groups.onGroupsReceived("[X]\nMembers=PC9,\n\n");
        QCOMPARE(f.peer.targets.texts(), QByteArrayList({"<X>"}));
        // The open editor keeps the groups it read at the start.
        QCOMPARE(f.editor.groups(), QByteArrayList({"A"}));
        f.tick("PC2");
        QVERIFY(f.editor.ButtonCloseClick());
    });
    // Saving writes the editor's copy plus the tick on PC2 over the received file.
    QCOMPARE(fileBytes(f.file()), QByteArray("[A]\r\nMembers=PC1,PC2,\r\n\r\n"));
    // The target list follows the file as last written.
    QCOMPARE(f.peer.targets.texts(), QByteArrayList({"<A>"}));
}

// ---------------------------------------------------------------- the window

void TestGroupEditor::formCaptions_data() {
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("close");
    QTest::newRow("de-DE") << QLocale(QLocale::German, QLocale::Germany) << QStringLiteral("Schließen");
    QTest::newRow("de-AT") << QLocale(QLocale::German, QLocale::Austria) << QStringLiteral("Schließen");
    // Swiss and Liechtenstein German write ss for ß.
    QTest::newRow("de-CH") << QLocale(QLocale::German, QLocale::Switzerland) << QStringLiteral("Schliessen");
    QTest::newRow("de-LI") << QLocale(QLocale::German, QLocale::Liechtenstein)
                           << QStringLiteral("Schliessen");
    // French in Switzerland still gets ß, so the language decides before the country.
    QTest::newRow("fr-CH") << QLocale(QLocale::French, QLocale::Switzerland) << QStringLiteral("Schließen");
}

void TestGroupEditor::formCaptions() {
    QFETCH(QLocale, locale);
    QFETCH(QString, close);
    TFakeMessageBoxes boxes;
    TFormGroups form(boxes, locale);
    QCOMPARE(form.windowTitle(), QStringLiteral("Gruppen"));
    QCOMPARE(form.ButtonClose->text(), close);
    QCOMPARE(form.ButtonNewGroup->text(), QStringLiteral("Neue Gruppe"));
    QCOMPARE(form.ButtonDeleteGroup->text(), QStringLiteral("Gruppe löschen"));
    QCOMPARE(form.ButtonSave->text(), QStringLiteral("Speichern"));
    const QAbstractItemModel* header = form.HeaderControlGroups->model();
    QCOMPARE(header->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Gruppen"));
    QCOMPARE(header->headerData(1, Qt::Horizontal).toString(), QString());
    QCOMPARE(header->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Computer"));
    TFormNewGroup& prompt = form.formNewGroup();
    QCOMPARE(prompt.windowTitle(), QStringLiteral("Neue Gruppe"));
    QCOMPARE(prompt.ButtonOk->text(), QStringLiteral("Ok"));
    QCOMPARE(prompt.ButtonCancel->text(), QStringLiteral("Abbrechen"));
    QCOMPARE(prompt.parentWidget(), &form);
    // Every caption fits its button.
    for (QPushButton* b : form.findChildren<QPushButton*>())
        QVERIFY2(b->fontMetrics().horizontalAdvance(b->text()) + 12 <= b->width(), qPrintable(b->text()));
}

void TestGroupEditor::formLayout() {
    TFakeMessageBoxes boxes;
    TFormGroups form(boxes, QLocale(QLocale::German, QLocale::Germany));
    QCOMPARE(form.size(), QSize(484, 293));
    QCOMPARE(form.minimumSize(), QSize(484, 211));
    QVERIFY(form.windowFlags() & Qt::WindowCloseButtonHint);
    QVERIFY(!(form.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.resize(601, 300);
    QTRY_COMPARE(form.width(), 601);
    // (601 - 24) / 2 = 288 with integer division, leaving a 24-pixel centre panel. The group list
    // is 6 narrower, 282.
    const int half = (601 - 24) / 2;
    QCOMPARE(form.ListBoxGroups->width(), half - 6);
    QCOMPARE(form.PanelCenter->geometry(),
             QRect(half, form.PanelCenter->y(), 24, form.PanelCenter->height()));
    QCOMPARE(form.HeaderControlGroups->sectionSize(0), half);
    QCOMPARE(form.HeaderControlGroups->sectionSize(1), 24);
    QCOMPARE(form.HeaderControlGroups->sectionSize(2), half);
    // QRect::right() is x + width - 1, so 597 leaves 4 pixels at the edge.
    QCOMPARE(form.CheckListBoxComputers->geometry().right(), 601 - 4);
    // The bottom panel fills the full width, 51 pixels high, starting at y = 249.
    QCOMPARE(form.PanelBottom->geometry(), QRect(0, 300 - 51, 601, 51));
    QCOMPARE(form.ButtonClose->geometry().right(), 601 - 9);
    QVERIFY(form.ButtonSave->geometry().right() < form.ButtonClose->x());
    QVERIFY(form.ButtonDeleteGroup->geometry().right() < form.ButtonSave->x());
}

// Two peers whose names differ by a no-break space, and a distributed group
// whose name ends in one, look different in the lists; a tick still reaches
// the store under the name itself.
void TestGroupEditor::formShowsNamesVisibly() {
    QTemporaryDir dir;
    TGroupPeer peer(dir.path());
    TFormGroups form(peer.boxes, QLocale(QLocale::German, QLocale::Germany));
    form.SetGroupsFile(peer.groups.groupsFile());
    // The group's name ends in byte 0xA0.
    QVERIFY(writeBytes(form.groupsFile(), "[A\xa0]\r\nMembers=\r\n\r\n"));
    TGroupEditor& editor = form.editor();
    // The two peers differ only by a trailing 0xA0.
    editor.fillComputers("PC-TEST", {"PC2", "PC2\xa0"});
    QVERIFY(editor.FormShow());
    QCOMPARE(form.ListBoxGroups->item(0)->text(), QStringLiteral("A\\u00A0"));
    QStringList shown;
    for (int i = 0; i < form.CheckListBoxComputers->count(); ++i)
        shown << form.CheckListBoxComputers->item(i)->text();
    QCOMPARE(shown, (QStringList{QStringLiteral("PC-TEST"), QStringLiteral("PC2"), QStringLiteral("PC2\\u00A0")}));
    // Checking the row goes through the editor, which stores the raw bytes, not the shown text.
    form.CheckListBoxComputers->item(2)->setCheckState(Qt::Checked);
    QCOMPARE(editor.store()->membersText("A\xa0"), QByteArray("PC2\xa0,"));
}

void TestGroupEditor::formShowsAndForwards() {
    QTemporaryDir dir;
    TGroupPeer peer(dir.path());
    TFormGroups form(peer.boxes, QLocale(QLocale::German, QLocale::Germany));
    form.SetGroupsFile(peer.groups.groupsFile());
    QVERIFY(writeBytes(form.groupsFile(), "[A]\r\nMembers=PC2,\r\n\r\n[B\xfcro]\r\nMembers=\r\n\r\n"));
    TGroupEditor& editor = form.editor();
    editor.fillComputers("PC-TEST", {"PC1", "PC2"});
    QVERIFY(editor.FormShow());
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    QCOMPARE(form.ListBoxGroups->count(), 2);
    // The byte 0xFC is shown as ü.
    QCOMPARE(form.ListBoxGroups->item(1)->text(), QStringLiteral("Büro"));
    QCOMPARE(form.ListBoxGroups->currentRow(), 0);
    auto ticks = [&] {
        QString out;
        for (int i = 0; i < form.CheckListBoxComputers->count(); ++i) {
            const QListWidgetItem* item = form.CheckListBoxComputers->item(i);
            out += item->text() +
                   (item->checkState() == Qt::Checked ? QStringLiteral("* ") : QStringLiteral(" "));
        }
        return out.trimmed();
    };
    QCOMPARE(ticks(), QStringLiteral("PC-TEST PC1 PC2*"));

    // A tick in the list reaches the store.
    form.CheckListBoxComputers->item(1)->setCheckState(Qt::Checked);
    QCOMPARE(editor.store()->membersText("A"), QByteArray("PC1,PC2,"));
    // Choosing the other group shows its members.
    form.ListBoxGroups->setCurrentRow(1);
    QCOMPARE(editor.selectedGroup(), 1);
    QCOMPARE(ticks(), QStringLiteral("PC-TEST PC1 PC2"));
    // Nothing selected: a tick is refused and taken back.
    form.ListBoxGroups->clearSelection();
    QCOMPARE(editor.selectedGroup(), -1);
    // The tick on the own name is refused and set back unchecked.
    form.CheckListBoxComputers->item(0)->setCheckState(Qt::Checked);
    QCOMPARE(ticks(), QStringLiteral("PC-TEST PC1 PC2"));
    QCOMPARE(peer.boxes.texts(), QStringList{QStringLiteral("Bitte zuerst eine Gruppe auswählen!")});

    // A double click on a group renames it; "Neue Gruppe" adds one.
    TFakePrompt prompt;
    // From here on, names come from this queue instead of the fixture's dialog.
    editor.setNamePrompt(prompt);
    prompt.answers << QStringLiteral("Technik") << QStringLiteral("Neu");
    const QRect second = form.ListBoxGroups->visualItemRect(form.ListBoxGroups->item(1));
    // The click selects the second group, and the double click on it renames it.
    QTest::mouseClick(form.ListBoxGroups->viewport(), Qt::LeftButton, {}, second.center());
    QTest::mouseDClick(form.ListBoxGroups->viewport(), Qt::LeftButton, {}, second.center());
    QCOMPARE(prompt.asked, QStringList{QStringLiteral("Büro")});
    QCOMPARE(form.ListBoxGroups->item(1)->text(), QStringLiteral("Technik"));
    form.ButtonNewGroup->click();
    QCOMPARE(form.ListBoxGroups->count(), 3);
    QCOMPARE(form.ListBoxGroups->currentItem()->text(), QStringLiteral("Neu"));
    QVERIFY(editor.isModified());

    // Escape and Enter do not close it; "Schließen" does, after the question.
    QTest::keyClick(form.ListBoxGroups, Qt::Key_Escape);
    QTest::keyClick(form.ListBoxGroups, Qt::Key_Return);
    QVERIFY(form.isVisible());
    // No to the save question, so the file keeps its original bytes.
    peer.boxes.answers << false;
    form.ButtonClose->click();
    QVERIFY(!form.isVisible());
    QCOMPARE(peer.boxes.texts().last(), kSaveQuestion);
    QCOMPARE(fileBytes(form.groupsFile()),
             QByteArray("[A]\r\nMembers=PC2,\r\n\r\n[B\xfcro]\r\nMembers=\r\n\r\n"));
}

// The full test main, since these tests show widgets.
PALAVERO_TEST_MAIN(TestGroupEditor)
#include "tst_groupeditor.moc"
