/*
 * Looks up one named string in a file's version block. An index picks the key name, and the
 * block's first translation gives the language and code page. Both go into a "\StringFileInfo\..."
 * path that VersionResource::queryString resolves. GetVersionString turns an empty name into the
 * running executable's path and checks that the file exists before ReadVersionString reads the
 * block.
 */
#include "VersionInfo.h"

#include "VersionResource.h"

#include <QCoreApplication>
#include <QFileInfo>

QString versionKeyName(int index) {
    static const char* const keys[] = {"CompanyName",    "FileDescription",  "FileVersion",
                                       "InternalName",   "LegalCopyright",   "LegalTrademarks",
                                       "OriginalFilename", "ProductName",    "ProductVersion",
                                       "Comments"};
    // Any index below 0 or from 10 up falls back to FileVersion instead of failing.
    if (index < 0 || index >= int(std::size(keys)))
        return QStringLiteral("FileVersion");
    return QString::fromLatin1(keys[index]);
}

QString versionStringFromBlock(const QByteArray& block, int index) {
    const QString key = versionKeyName(index);
    QByteArray translation;
    // A missing Translation value, or one under 4 bytes (too short for a single language and
    // code-page pair), gives the empty text.
    if (!VersionResource::query(block, QStringLiteral("\\VarFileInfo\\Translation"), &translation) ||
        translation.size() < 4)
        return {};
    // Only the first entry counts: language and code page, two little-endian 16-bit numbers.
    const auto word = [&](int offset) {
        // Low byte first: the bytes 09 04 give 0x0409.
        return uint(uchar(translation[offset])) | uint(uchar(translation[offset + 1])) << 8;
    };
    return VersionResource::queryString(block, versionStringPath(quint16(word(0)), quint16(word(2)), key));
}

QString versionStringPath(quint16 language, quint16 codePage, const QString& key) {
    return QStringLiteral("\\StringFileInfo\\%1%2\\%3")
        .arg(language, 4, 16, QLatin1Char('0'))
        .arg(codePage, 4, 16, QLatin1Char('0'))
        .arg(key);
}

QString GetVersionString(const QString& fileName, int index) {
    QString name = fileName;
    if (name.isEmpty())
        name = QFileInfo(QCoreApplication::applicationFilePath()).absoluteFilePath();
    if (!QFileInfo::exists(name))
        return {};
    return ReadVersionString(name, index);
}
