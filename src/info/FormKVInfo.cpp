/*
 * Builds the about box in code with fixed pixel geometry: labels placed at absolute positions and
 * sized to their text, two clickable address labels and a close button. The constructor creates
 * every widget, wires the signals, then sets the final program caption, and FormCreate puts the
 * running program's version in place of the placeholder. ShowInfo and ButtonCloseClick only show
 * and hide, so the single instance keeps its state between openings. A click on an address label
 * opens that label's own text through IDesktop.
 */
#include "FormKVInfo.h"

#include "ClickLabel.h"
#include "Pictures.h"
#include "VersionInfo.h"
#include "platform/Desktop.h"
#include "platform/UiFont.h"

#include <QLabel>
#include <QPushButton>

namespace {

// The maker's details shown in the box.
const char ProductUrl[] = "https://www.korvel-software.example/palavero";
const char MakerUrl[] = "https://www.korvel-software.example";
const char MakerLine[] = "Korvel Software GmbH, Lindau, Deutschland";
const char MakerMail[] = "info@korvel-software.example";

// Every font starts from the UI font; a pixel size rather than a point size keeps the text in
// proportion to the fixed pixel layout.
QFont boxFont(int pixelSize, bool bold) {
    QFont font = UiFont::font();
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

// The label type is a parameter so the clickable address labels use the same setup; adjustSize
// runs before move, so each label is exactly as wide as its text and placed by its top-left
// corner.
template <typename Label = QLabel>
Label* makeLabel(QWidget* parent, const char* name, const QString& text, int left, int top, bool bold = false) {
    auto* label = new Label(parent);
    label->setObjectName(QLatin1String(name));
    label->setFont(boxFont(13, bold));
    label->setText(text);
    label->adjustSize();
    label->move(left, top);
    return label;
}

// Text colour goes through the palette's WindowText role, which is what a QLabel paints its text
// with.
void setTextColour(QLabel* label, const QColor& colour) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

} // namespace

TFormKVInfo::TFormKVInfo(IDesktop& desktop, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      FDesktop(desktop) {
    setObjectName(QStringLiteral("FormKVInfo"));
    setWindowTitle(QStringLiteral("Info"));
    setModal(false);
    setFixedSize(405, 249);
    setFont(boxFont(13, false));
    // White and untouched by the program's visual style: the box's own sheet wins over the
    // application's for the box itself.
    setStyleSheet(QStringLiteral("TFormKVInfo { background-color: #ffffff; }"));
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);
    // Without autoFillBackground the white Window colour set in the palette would not be painted.
    setAutoFillBackground(true);

    ImageLogo = new QLabel(this);
    ImageLogo->setObjectName(QStringLiteral("ImageLogo"));
    ImageLogo->setGeometry(12, 23, 100, 100);
    // The logo is rendered for the device pixel ratio so that the 100 by 100 area stays sharp on
    // high-density screens.
    ImageLogo->setPixmap(Pictures::logo(100, devicePixelRatioF()));

    LabelProgram = makeLabel(this, "LabelProgram", QStringLiteral("Palavero"), 128, 21);
    LabelProgram->setFont(boxFont(16, true));
    setTextColour(LabelProgram, QColor(34, 102, 170));
    LabelVersion = makeLabel(this, "LabelVersion", QStringLiteral("Version"), 128, 46);
    // A placeholder text; FormCreate replaces it with the actual version.
    LabelVersionNumber = makeLabel(this, "LabelVersionNumber", QStringLiteral("1.0.10.100"), 177, 46);
    LabelSWWebsite = makeLabel(this, "LabelSWWebsite", QStringLiteral("Software-Website"), 128, 75, true);

    LabelSWUrl = makeLabel<TClickLabel>(this, "LabelSWUrl", QLatin1String(ProductUrl), 128, 96);
    setTextColour(LabelSWUrl, QColor(72, 136, 255));
    // The product address label paints its own light-blue background, which also needs
    // autoFillBackground.
    QPalette urlBack = LabelSWUrl->palette();
    urlBack.setColor(QPalette::Window, QColor(168, 200, 255));
    LabelSWUrl->setPalette(urlBack);
    LabelSWUrl->setAutoFillBackground(true);
    LabelSWUrl->setCursor(Qt::PointingHandCursor);

    Label2 = makeLabel(this, "Label2", QStringLiteral("Software-Enwicklung"), 128, 124, true);
    Label2->setWordWrap(true);
    Label3 = makeLabel(this, "Label3", QLatin1String(MakerLine), 128, 144);

    LabelKorvelUrl = makeLabel<TClickLabel>(this, "LabelKorvelUrl", QLatin1String(MakerUrl), 128, 164);
    setTextColour(LabelKorvelUrl, QColor(72, 136, 255));
    LabelKorvelUrl->setCursor(Qt::PointingHandCursor);

    Label6 = makeLabel(this, "Label6", QLatin1String(MakerMail), 128, 185);

    ButtonClose = new QPushButton(QStringLiteral("Schließen"), this);
    ButtonClose->setObjectName(QStringLiteral("ButtonClose"));
    ButtonClose->setGeometry(302, 207, 91, 30);
    ButtonClose->setFocusPolicy(Qt::StrongFocus);
    // Not auto-default, so focusing the button does not make it the dialog's default button.
    ButtonClose->setAutoDefault(false);
    // This runs after every label exists, TClickLabels included since they derive from QLabel, so
    // only the button takes focus; a label created after this loop would keep its own focus
    // policy.
    for (QLabel* label : findChildren<QLabel*>())
        label->setFocusPolicy(Qt::NoFocus);

    connect(ButtonClose, &QPushButton::clicked, this, &TFormKVInfo::ButtonCloseClick);
    connect(LabelSWUrl, &TClickLabel::clicked, this, &TFormKVInfo::LabelSWUrlClick);
    connect(LabelKorvelUrl, &TClickLabel::clicked, this, &TFormKVInfo::LabelKorvelUrlClick);

    // Construction replaces the design caption of the program label.
    LabelProgram->setText(QStringLiteral("Palavero Lite"));
    // adjustSize again because the new caption is longer than the design text.
    LabelProgram->adjustSize();
    FormCreate();
}

void TFormKVInfo::FormCreate() {
    // The version text may differ in length from the placeholder, so the label is resized to fit
    // it.
    LabelVersionNumber->setText(GetVersionString(QString(), 2));
    LabelVersionNumber->adjustSize();
}

void TFormKVInfo::ShowInfo() {
    // The box is not modal and may lie behind other windows; raise and activateWindow bring an
    // already shown box to the front.
    if (!isVisible())
        show();
    raise();
    activateWindow();
}

void TFormKVInfo::ButtonCloseClick() { hide(); }

// The address opened is whatever text the label currently shows.
void TFormKVInfo::LabelSWUrlClick() { FDesktop.openUrl(LabelSWUrl->text()); }

void TFormKVInfo::LabelKorvelUrlClick() { FDesktop.openUrl(LabelKorvelUrl->text()); }
