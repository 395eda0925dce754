/*
 * Shows Windows-1252 text in a read-only pane whose web addresses become clickable links. FShown
 * holds the text as shown with '\n' line breaks, FLinks its links by position in FShown, and
 * FBreaks the extra paragraph breaks of long lines. setAnsiText, appendAnsiText and
 * replaceAnsiHead change FShown and then redo only the affected part of the document. The document
 * is FShown plus one paragraph separator per entry of FBreaks, and documentPosition and
 * shownPosition translate between the two. A press on a link selects it and reports its text
 * through OnURLClick, and copying takes the shown text rather than the document's.
 */
#include "messages/RichEditURL.h"

#include "core/Ansi.h"
#include "messages/MessageReceiver.h"

#include <QAbstractTextDocumentLayout>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <utility>

// Links are reported through OnURLClick instead of being opened, and with undo off the large edits
// of rendering keep no undo history.
TRichEditURL::TRichEditURL(QWidget* parent) : QTextBrowser(parent) {
    setReadOnly(true);
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setUndoRedoEnabled(false);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard |
                            Qt::LinksAccessibleByMouse);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setLineWrapMode(QTextEdit::WidgetWidth);
    useUnshapedFont();
}

// Qt allows duplicate connections, so calling follow twice with the same receiver handles each
// signal twice.
void TRichEditURL::follow(const TMessageReceiver& receiver) {
    connect(&receiver, &TMessageReceiver::textReset, this, &TRichEditURL::setAnsiText);
    connect(&receiver, &TMessageReceiver::textAppended, this, &TRichEditURL::showAppended);
    // The receiver replaces only a head of whole lines that the pane shows.
    connect(&receiver, &TMessageReceiver::headReplaced, this, &TRichEditURL::replaceAnsiHead);
}

void TRichEditURL::showAppended(const QByteArray& added) {
    // The old end of FShown is where the added text begins, so revealFrom scrolls to the line that
    // starts there.
    const qsizetype start = FShown.size();
    appendAnsiText(added);
    revealFrom(start);
}

void TRichEditURL::useUnshapedFont() {
    // The text is Windows-1252, which needs no shaping: without it, laying out
    // a received message takes about a third less time.
    QFont unshaped = font();
    // The flag is OR-ed into the current strategy so other style flags survive, and it is set as
    // the document's default font, which plain formats fall back on.
    unshaped.setStyleStrategy(QFont::StyleStrategy(unshaped.styleStrategy() | QFont::PreferNoShaping));
    document()->setDefaultFont(unshaped);
}

void TRichEditURL::changeEvent(QEvent* event) {
    QTextBrowser::changeEvent(event);
    // A font change brings a font without the no-shaping flag, so the flag is applied again.
    if (event->type() == QEvent::FontChange)
        useUnshapedFont();
}

QString TRichEditURL::normalized(const QByteArray& ansi) {
    // FEndsWithCR carries over to the next chunk, so a CR LF split between two chunks gives one
    // break: 'a\r' then '\nb' yield 'a\n' and 'b', not 'a\n\nb'. An empty chunk leaves the flag as
    // it was.
    QString text = Ansi::toUnicode(ansi);
    if (FEndsWithCR && text.startsWith(QLatin1Char('\n')))
        text.remove(0, 1); // the CR before it already ended the line
    if (!ansi.isEmpty())
        FEndsWithCR = ansi.endsWith('\r');
    return lineBreaksNormalized(std::move(text));
}

QString TRichEditURL::lineBreaksNormalized(QString text) {
    // CR LF is replaced first, because replacing lone CRs first would turn each CR LF into two
    // breaks.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

void TRichEditURL::setAnsiText(const QByteArray& text) {
    FEndsWithCR = false;
    // Setting FRevealFrom to -1 also makes a scrollToReveal still queued by revealFrom do nothing.
    FRevealFrom = -1;
    FShown = normalized(text);
    FLinks.clear();
    FBreaks.clear();
    renderFrom(0);
    verticalScrollBar()->setValue(0);
}

void TRichEditURL::appendAnsiText(const QByteArray& added) {
    const QString more = normalized(added);
    if (more.isEmpty())
        return;
    // A link may run on across the seam: show the last word again together with
    // the new text.
    qsizetype from = FShown.size();
    const qsizetype seamStart = std::max<qsizetype>(0, from - kMaxSeam);
    while (from > seamStart && !FShown.at(from - 1).isSpace())
        --from;
    FShown += more;
    // Links in the part rendered again are dropped, and renderFrom appends them anew, which keeps
    // FLinks ascending.
    while (!FLinks.isEmpty() && FLinks.constLast().start >= from)
        FLinks.removeLast();
    renderFrom(from);
}

bool TRichEditURL::replaceAnsiHead(const QByteArray& oldHead, const QByteArray& newHead) {
    const QString oldText = lineBreaksNormalized(Ansi::toUnicode(oldHead));
    const QString newText = lineBreaksNormalized(Ansi::toUnicode(newHead));
    const auto wholeLines = [](const QString& text) { return text.endsWith(QLatin1Char('\n')); };
    // The new head is inserted as plain text and FLinks is only shifted, not searched again, hence
    // the refusal when the new head holds a link.
    if (!wholeLines(oldText) || !wholeLines(newText) || !FShown.startsWith(oldText) ||
        !LinkFinder::find(newText).isEmpty())
        return false;

    const qsizetype removed = oldText.size();
    // Example: an old head of 120 characters and a new one of 30 give a shift of -90 for every
    // later position.
    const qsizetype shift = newText.size() - removed;
    QTextCursor cursor(document());
    cursor.beginEditBlock();
    // documentPosition counts breaks at or before removed, so the selection takes in the
    // separators inside the old head.
    cursor.setPosition(int(documentPosition(removed)), QTextCursor::KeepAnchor);
    cursor.insertText(newText, QTextCharFormat());
    cursor.endEditBlock();

    // No break or link crosses the end of a line.
    FShown.replace(0, removed, newText);
    // Breaks and links starting inside the old head go with it, and the rest move by shift. No
    // break lies at removed, which follows a line break.
    const auto firstBreak = std::lower_bound(FBreaks.begin(), FBreaks.end(), removed);
    FBreaks.erase(FBreaks.begin(), firstBreak);
    for (qsizetype& b : FBreaks)
        b += shift;
    const auto firstLink = std::lower_bound(FLinks.begin(), FLinks.end(), removed,
                                            [](const LinkFinder::TLink& l, qsizetype p) { return l.start < p; });
    FLinks.erase(FLinks.begin(), firstLink);
    for (LinkFinder::TLink& l : FLinks)
        l.start += shift;
    if (FRevealFrom >= 0)
        FRevealFrom = std::max<qsizetype>(0, FRevealFrom + shift);
    return true;
}

void TRichEditURL::revealFrom(qsizetype position) {
    FRevealFrom = position;
    // The immediate scroll consumes FRevealFrom, so it is set again for the queued call. That call
    // runs from the event loop after the pane has been laid out.
    scrollToReveal();
    FRevealFrom = position;
    QMetaObject::invokeMethod(this, &TRichEditURL::scrollToReveal, Qt::QueuedConnection);
}

void TRichEditURL::scrollToReveal() {
    // Each setting of FRevealFrom is scrolled to at most once, and -1 or a position past the end
    // does nothing.
    const qsizetype position = std::exchange(FRevealFrom, -1);
    if (position < 0 || position > FShown.size())
        return;
    // The first line that starts at or after the position: the new text begins
    // with a line break after the text before it.
    const int at = int(documentPosition(position));
    QTextBlock block = document()->findBlock(at);
    // Example: appended '\nHello' at shown position 40 lies inside the block of the previous line,
    // so the next block, the one holding 'Hello', is the one brought to the top.
    if (block.position() < at && block.next().isValid())
        block = block.next();
    const int top = int(document()->documentLayout()->blockBoundingRect(block).top());
    QScrollBar* bar = verticalScrollBar();
    bar->setValue(qMin(top, bar->maximum()));
}

qsizetype TRichEditURL::documentPosition(qsizetype shown) const {
    // Breaks at or before `shown` stand in the document before it.
    const auto after = std::upper_bound(FBreaks.cbegin(), FBreaks.cend(), shown);
    return shown + (after - FBreaks.cbegin());
}

qsizetype TRichEditURL::shownPosition(qsizetype document) const {
    // Break j stands at document position FBreaks[j] + j.
    qsizetype low = 0;
    qsizetype high = FBreaks.size();
    while (low < high) {
        const qsizetype mid = (low + high) / 2;
        if (FBreaks.at(mid) + mid < document)
            low = mid + 1;
        else
            high = mid;
    }
    return document - low;
}

void TRichEditURL::renderFrom(qsizetype from) {
    // Breaks after `from` are placed again with the new text.
    while (!FBreaks.isEmpty() && FBreaks.constLast() > from)
        FBreaks.removeLast();

    // Where the pane breaks the segment's lines: a paragraph runs from a line
    // break or a pane break; past kMaxBlock characters it breaks after the next
    // blank, past kMaxBlock + kBreakSearch anywhere.
    qsizetype lineStart = FBreaks.isEmpty() ? 0 : FBreaks.constLast();
    for (qsizetype i = from; i > lineStart; --i) {
        if (FShown.at(i - 1) == QLatin1Char('\n')) {
            lineStart = i;
            break;
        }
    }
    const qsizetype firstNewBreak = FBreaks.size();
    for (qsizetype i = from; i < FShown.size(); ++i) {
        const QChar c = FShown.at(i);
        const qsizetype length = i - lineStart;
        // Example: a line without blanks gets breaks 1200 and 2400 characters from its start,
        // while one with a blank at 1049 breaks at 1050. A break never falls on a '\n'.
        if (c != QLatin1Char('\n') && ((length >= kMaxBlock && FShown.at(i - 1) == QLatin1Char(' ')) ||
                                       length >= kMaxBlock + kBreakSearch)) {
            FBreaks.append(i);
            lineStart = i;
        }
        if (c == QLatin1Char('\n'))
            lineStart = i + 1;
    }

    QTextCursor cursor(document());
    cursor.beginEditBlock();
    // Only the document from `from` on is removed and rebuilt, so the work grows with the segment.
    cursor.setPosition(int(documentPosition(from)));
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();

    const QStringView segment = QStringView(FShown).mid(from);
    const QTextCharFormat plain;
    QTextCharFormat link;
    link.setAnchor(true);
    link.setFontUnderline(true);
    link.setForeground(palette().link());

    // Inserts FShown[begin, end) with the format, starting a paragraph at each pane break.
    qsizetype nextBreak = firstNewBreak;
    // Each run of text stops at the next new break, and a break met at `begin` opens a paragraph,
    // so a link crossing a break is inserted in two pieces with the same format.
    auto insert = [&](qsizetype begin, qsizetype end, const QTextCharFormat& format) {
        while (begin < end) {
            if (nextBreak < FBreaks.size() && FBreaks.at(nextBreak) == begin) {
                cursor.insertBlock();
                ++nextBreak;
            }
            const qsizetype stop = nextBreak < FBreaks.size() ? std::min(end, FBreaks.at(nextBreak)) : end;
            cursor.insertText(FShown.mid(begin, stop - begin), format);
            begin = stop;
        }
    };

    qsizetype done = 0;
    for (const LinkFinder::TLink& l : LinkFinder::find(segment)) {
        if (l.start > done)
            insert(from + done, from + l.start, plain);
        // The href is the link's own text. mousePressEvent relies on it only being non-empty for
        // anchorAt, and reports the text from FShown.
        link.setAnchorHref(segment.mid(l.start, l.length).toString());
        insert(from + l.start, from + l.start + l.length, link);
        FLinks.append(LinkFinder::TLink{from + l.start, l.length});
        done = l.start + l.length;
    }
    if (done < segment.size())
        insert(from + done, FShown.size(), plain);
    cursor.endEditBlock();
}

QMimeData* TRichEditURL::createMimeDataFromSelection() const {
    const QTextCursor selection = textCursor();
    // Selection bounds are document positions, and mapping them back to FShown leaves out the
    // separators of the pane breaks.
    const qsizetype begin = shownPosition(selection.selectionStart());
    const qsizetype end = shownPosition(selection.selectionEnd());
    auto* data = new QMimeData;
    data->setText(FShown.mid(begin, end - begin));
    return data;
}

int TRichEditURL::linkAt(qsizetype position) const {
    // Takes the last link starting at or before position and returns its index when position lies
    // inside it. Example: link {10, 5} covers 10 to 14, so 15 gives -1.
    auto it = std::upper_bound(FLinks.cbegin(), FLinks.cend(), position,
                               [](qsizetype p, const LinkFinder::TLink& l) { return p < l.start; });
    if (it == FLinks.cbegin())
        return -1;
    --it;
    if (position < it->start + it->length)
        return int(it - FLinks.cbegin());
    return -1;
}

void TRichEditURL::DoURLClick(const QString& url) {
    Q_EMIT OnURLClick(this, url);
}

void TRichEditURL::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        const QPoint pos = event->position().toPoint();
        if (!anchorAt(pos).isEmpty()) {
            // The hit test works in document coordinates, so the scroll offsets are added to the
            // viewport point.
            const QPointF inDocument(pos.x() + horizontalScrollBar()->value(),
                                     pos.y() + verticalScrollBar()->value());
            const int hitInDocument = document()->documentLayout()->hitTest(inDocument, Qt::ExactHit);
            const qsizetype hit = hitInDocument >= 0 ? shownPosition(hitInDocument) : -1;
            int index = hit >= 0 ? linkAt(hit) : -1;
            // A hit that yields the position just after a link's last character still counts as
            // that link.
            if (index < 0 && hit > 0)
                index = linkAt(hit - 1);
            if (index >= 0) {
                const LinkFinder::TLink l = FLinks.at(index);
                QTextCursor selection(document());
                selection.setPosition(int(documentPosition(l.start)));
                // The end is one past the last character rather than documentPosition(end). With a
                // link ending at 1050 and a break at 1050, documentPosition(1050) is 1051 and
                // would take in the separator, while documentPosition(1049) + 1 is 1050.
                selection.setPosition(int(documentPosition(l.start + l.length - 1) + 1),
                                      QTextCursor::KeepAnchor);
                if (focusPolicy() & Qt::ClickFocus)
                    setFocus(Qt::MouseFocusReason);
                setTextCursor(selection);
                DoURLClick(FShown.mid(l.start, l.length));
                // The press is accepted and not passed on, so QTextBrowser does not replace the
                // link's selection.
                event->accept();
                return;
            }
        }
    }
    QTextBrowser::mousePressEvent(event);
}

void TRichEditURL::keyPressEvent(QKeyEvent* event) {
    // The pane takes Enter for itself, so that it does not reach the window,
    // where Enter sends the draft.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QTextBrowser::keyPressEvent(event);
}
