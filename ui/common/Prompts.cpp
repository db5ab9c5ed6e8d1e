#include "ui/common/Prompts.h"

#include "ui/common/LongMenu.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QWidget>

namespace ui {

namespace {

// Qt sizes a message box to its text, and to its title only as wide as a
// plain window's title text plus 50 pixels: a window manager's frame
// takes more beside the title (its icon, three buttons, their padding,
// often a bold font), so a short message under a longer title ("Database
// appears OK" under "Database Unit Detail") had its title cut to
// "Dat... etail". The box is made at least as wide as the title in a bold
// font a fifth larger, and the room for the frame's own parts.
constexpr int kTitleFrameRoom = 160;

void fitTitle(QMessageBox& box)
{
    QFont font = box.font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.2);
    const int width = QFontMetrics(font).horizontalAdvance(box.windowTitle()) + kTitleFrameRoom;
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!grid)
        return;
    grid->addItem(new QSpacerItem(width - grid->contentsMargins().left() - grid->contentsMargins().right(), 0,
                                  QSizePolicy::Fixed, QSizePolicy::Fixed),
                  grid->rowCount(), 0, 1, grid->columnCount());
}

}  // namespace

QString PlainMenuText(const QString& text)
{
    QString plain = text;
    plain.replace(QLatin1Char('&'), QStringLiteral("&&"));
    plain.replace(QLatin1Char('\t'), QLatin1Char(' '));
    return plain;
}

QString QuestionTitle(const QWidget* asking)
{
    if (asking) {
        QString title = asking->window()->windowTitle();
        if (!title.isEmpty())
            return title;
    }
    return QStringLiteral("Vemo");
}

bool PromptsOver::askYesNo(QWidget* parent, const QString& prompt)
{
    return m_inner.askYesNo(over(parent), prompt);
}

std::optional<QString> PromptsOver::askName(QWidget* parent, const std::optional<QString>& current)
{
    return m_inner.askName(over(parent), current);
}

std::optional<QColor> PromptsOver::askColour(QWidget* parent, const QString& prompt, const QColor& start)
{
    return m_inner.askColour(over(parent), prompt, start);
}

std::optional<QString> PromptsOver::askSaveFile(QWidget* parent, const QString& typeName, const QString& suffix,
                                                const QString& proposedName)
{
    return m_inner.askSaveFile(over(parent), typeName, suffix, proposedName);
}

std::optional<QString> PromptsOver::askFolder(QWidget* parent, const QString& title, const QString& prompt,
                                              const QString& actionButton, const QString& startFolder)
{
    return m_inner.askFolder(over(parent), title, prompt, actionButton, startFolder);
}

std::optional<QVariant> PromptsOver::popUp(QWidget* parent, const std::vector<PopupRow>& rows, const QPoint& globalPos)
{
    return m_inner.popUp(over(parent), rows, globalPos);
}

void PromptsOver::showMessage(QWidget* parent, const QString& message)
{
    m_inner.showMessage(over(parent), message);
}

void PromptsOver::tell(QWidget* parent, const QString& message)
{
    m_inner.tell(over(parent), message);
}

bool QtPrompts::askYesNo(QWidget* parent, const QString& prompt)
{
    QMessageBox box(QMessageBox::Question, QuestionTitle(parent), prompt, QMessageBox::Ok | QMessageBox::Cancel,
                    parent);
    box.setTextFormat(Qt::PlainText);
    fitTitle(box);
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Cancel);
    if (parent)
        box.setWindowModality(Qt::WindowModal);
    return box.exec() == QMessageBox::Ok;
}

std::optional<QString> QtPrompts::askName(QWidget* parent, const std::optional<QString>& current)
{
    QInputDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("Give this display a name:"));
    dialog.setLabelText(QStringLiteral("Name:"));
    dialog.setTextValue(current.value_or(QString()));
    if (parent)
        dialog.setWindowModality(Qt::WindowModal);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.textValue();
}

std::optional<QColor> QtPrompts::askColour(QWidget* parent, const QString& prompt, const QColor& start)
{
    const QColor chosen = QColorDialog::getColor(start, parent, prompt, QColorDialog::ShowAlphaChannel);
    if (!chosen.isValid())
        return std::nullopt;
    return chosen;
}

std::optional<QString> QtPrompts::askSaveFile(QWidget* parent, const QString& typeName, const QString& suffix,
                                              const QString& proposedName)
{
    QFileDialog dialog(parent);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    if (!suffix.isEmpty()) {
        dialog.setNameFilter(QStringLiteral("%1 (*.%2)").arg(typeName, suffix));
        dialog.setDefaultSuffix(suffix);
    }
    dialog.selectFile(proposedName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

std::optional<QString> QtPrompts::askFolder(QWidget* parent, const QString& title, const QString& prompt,
                                            const QString& actionButton, const QString& startFolder)
{
    QFileDialog dialog(parent, title, startFolder);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setLabelText(QFileDialog::Accept, actionButton);
    // The platform's dialog has no prompt line: the Qt dialog shows it as
    // the file-name label.
    dialog.setLabelText(QFileDialog::FileName, prompt);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

std::optional<QVariant> QtPrompts::popUp(QWidget* parent, const std::vector<PopupRow>& rows, const QPoint& globalPos)
{
    QMenu menu(parent);
    const QScreen* screen = QGuiApplication::screenAt(globalPos);
    if (!screen)
        screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    FillLongMenu(menu, rows, screen ? MenuRowsThatFit(menu, screen->availableGeometry()) : int(rows.size()));
    QAction* chosen = menu.exec(globalPos);
    if (!chosen)
        return std::nullopt;
    return chosen->data();
}

void QtPrompts::showMessage(QWidget* parent, const QString& message)
{
    QMessageBox box(QMessageBox::NoIcon, QuestionTitle(parent), message, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    fitTitle(box);
    box.exec();
}

void QtPrompts::tell(QWidget* parent, const QString& message)
{
    auto* box = new QMessageBox(QMessageBox::NoIcon, QuestionTitle(parent), message, QMessageBox::Ok, parent);
    box->setTextFormat(Qt::PlainText);
    fitTitle(*box);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Only a box of its own may end the program when it closes last, and
    // the program runs with no window open.
    box->setAttribute(Qt::WA_QuitOnClose, false);
    std::erase_if(m_told, [](const QPointer<QWidget>& told) { return told.isNull(); });
    m_told.emplace_back(box);
    // Window-modal over a parent; open() runs no loop, unlike exec().
    box->open();
}

QtPrompts::~QtPrompts()
{
    for (const QPointer<QWidget>& told : m_told)
        delete told.data();
}

}  // namespace ui
