/*
 * Holds the snippet rows, both as the Qt table model behind the editor grid and as the source for
 * LookupSnippet. File work goes through TSnippetFile. replaceAll and setSnippets wrap the swap in
 * a model reset, so attached views read every row again. The model reports one row more than it
 * stores, and setData turns an edit in that extra row into an appended snippet. Key edits pass
 * isKeyAllowed first, and a refusal is also sent as editRefused so that the view can show why.
 */
#include "snippets/SnippetStore.h"

#include "core/Ansi.h"

namespace {

// Replaces CR, LF, U+2028 and U+2029 each with one blank and keeps the length, so "a\r\nb" becomes
// "a  b" with two blanks.
QString oneLine(QString text) {
    for (QChar& c : text) {
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator)
            c = QLatin1Char(' ');
    }
    return text;
}

bool sameKey(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

TSnippetStore::TSnippetStore(QObject* parent) : QAbstractTableModel(parent) {}

void TSnippetStore::replaceAll(const TSnippetFile& file) {
    beginResetModel();
    FRows = file.rows();
    FEncoding = file.encoding();
    endResetModel();
}

void TSnippetStore::setSnippets(const QList<TSnippet>& rows) {
    beginResetModel();
    FRows = rows;
    endResetModel();
}

// No status is asked for: a missing or unreadable file comes back as an empty list in
// Windows-1252, which empties the store.
void TSnippetStore::LoadSnippetFile() {
    replaceAll(TSnippetFile::load(FSnippetFile));
}

bool TSnippetStore::save(QString* reason) const {
    return exportFile(FSnippetFile, reason);
}

bool TSnippetStore::importFile(const QString& path, QString* reason) {
    // The start value is not Loaded, so only a successful read replaces the rows; any other
    // outcome returns false and leaves the rows and the encoding untouched.
    TSnippetFile::LoadStatus status = TSnippetFile::LoadStatus::Missing;
    const TSnippetFile file = TSnippetFile::load(path, &status, reason);
    if (status != TSnippetFile::LoadStatus::Loaded)
        return false;
    replaceAll(file);
    return true;
}

bool TSnippetStore::exportFile(const QString& path, QString* reason) const {
    // A temporary file object carries the current encoding, so export and save write in the
    // encoding of the file last loaded or imported.
    return TSnippetFile(FRows, FEncoding).save(path, reason);
}

QByteArray TSnippetStore::LookupSnippet(const QByteArray& key) const {
    const QString wanted = Ansi::toUnicode(key);
    // The first match wins, so when a loaded file holds two keys that differ only in case, the
    // earlier row answers.
    for (const TSnippet& row : FRows) {
        if (sameKey(row.key, wanted))
            return Ansi::fromUnicode(row.text);
    }
    return {};
}

bool TSnippetStore::isKeyAllowed(int row, const QString& key, QString* message) const {
    // "=" is tested first, since a key holding one would split at the wrong place when the file is
    // read back.
    if (key.contains(QLatin1Char('='))) {
        if (message)
            *message = QStringLiteral("Ein Kurztext darf kein Gleichheitszeichen (=) enthalten.");
        return false;
    }
    // Empty keys skip the uniqueness test, so several rows without a key can exist side by side.
    if (key.isEmpty())
        return true;
    for (qsizetype i = 0; i < FRows.size(); ++i) {
        // The row's own key is skipped, so a snippet can keep its key or change its case; renaming
        // "mfg" to "MFG" in the same row passes. The message quotes the other row's spelling.
        if (i != row && sameKey(FRows.at(i).key, key)) {
            if (message)
                *message = QStringLiteral("Der Kurztext \"%1\" ist bereits vorhanden.").arg(FRows.at(i).key);
            return false;
        }
    }
    return true;
}

int TSnippetStore::rowCount(const QModelIndex& parent) const {
    // The extra row is the new-entry row, which has no entry in FRows.
    return parent.isValid() ? 0 : static_cast<int>(FRows.size()) + 1;
}

int TSnippetStore::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 2;
}

QVariant TSnippetStore::data(const QModelIndex& index, int role) const {
    // The new-entry row fails the row test here and so shows empty.
    if (!index.isValid() || index.row() >= FRows.size() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    const TSnippet& row = FRows.at(index.row());
    return index.column() == KeyColumn ? row.key : row.text;
}

QVariant TSnippetStore::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal)
        return {};
    return section == KeyColumn ? QStringLiteral("Kurztext") : QStringLiteral("Textbaustein");
}

Qt::ItemFlags TSnippetStore::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

bool TSnippetStore::setData(const QModelIndex& index, const QVariant& value, int role) {
    // ">" rather than ">=" lets the new-entry row (row == size) through.
    if (!index.isValid() || role != Qt::EditRole || index.row() > FRows.size())
        return false;
    const int row = index.row();
    // The text is flattened before the key check, so the check sees what will be stored.
    const QString text = oneLine(value.toString());
    if (index.column() == KeyColumn) {
        QString message;
        if (!isKeyAllowed(row, text, &message)) {
            Q_EMIT editRefused(message);
            return false;
        }
    }
    if (row == FRows.size()) {
        // The new-entry row: only something entered makes it a snippet. It
        // becomes that snippet's row (an edit in it goes on there), and a new
        // empty row follows it.
        if (text.isEmpty())
            return false;
        // With 3 snippets, a key "mfg" typed in row 3 is appended as FRows[3]. Row 4, inserted
        // here, is the new new-entry row, and dataChanged refreshes both columns of row 3, which
        // now shows the snippet.
        beginInsertRows(QModelIndex(), row + 1, row + 1);
        FRows.append(index.column() == KeyColumn ? TSnippet{text, QString()} : TSnippet{QString(), text});
        endInsertRows();
        Q_EMIT dataChanged(this->index(row, KeyColumn), this->index(row, TextColumn));
        return true;
    }
    QString& field = index.column() == KeyColumn ? FRows[row].key : FRows[row].text;
    // An unchanged value reports success without sending dataChanged.
    if (field == text)
        return true;
    field = text;
    Q_EMIT dataChanged(index, index);
    return true;
}

bool TSnippetStore::insertRows(int row, int count, const QModelIndex& parent) {
    // row may equal the count of snippets, which inserts empty snippets just above the new-entry
    // row.
    if (parent.isValid() || row < 0 || row > FRows.size() || count < 1)
        return false;
    beginInsertRows(QModelIndex(), row, row + count - 1);
    FRows.insert(row, count, TSnippet{});
    endInsertRows();
    return true;
}

bool TSnippetStore::removeRows(int row, int count, const QModelIndex& parent) {
    // The bound is the count of stored snippets, so the new-entry row can never be removed.
    if (parent.isValid() || row < 0 || count < 1 || row + count > FRows.size())
        return false;
    beginRemoveRows(QModelIndex(), row, row + count - 1);
    FRows.remove(row, count);
    endRemoveRows();
    return true;
}
