// SPDX-License-Identifier: GPL-3.0-or-later
#include "Program.h"

#include "ExitStatus.h"
#include "FatalReport.h"
#include "platform/Session.h"
#include "platform/Streams.h"

#include <QApplication>
#include <QDirIterator>
#include <QEvent>
#include <QIcon>
#include <QImageReader>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

#include <optional>

namespace runtime {

namespace {

void FocusFirstControl(QWidget& window) {
    for (QWidget* widget = window.nextInFocusChain(); widget != &window;
         widget = widget->nextInFocusChain()) {
        if ((widget->focusPolicy() & Qt::TabFocus) != 0 && widget->isEnabled() &&
            widget->isVisible()) {
            widget->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}

// Without Qt's own translations the toolkit's texts stay English.
void LoadToolkitTexts(QTranslator& translator, const char* language) {
    if (translator.load(QStringLiteral("qtbase_") + QLatin1String(language),
                        platform::ToolkitTranslations())) {
        QCoreApplication::installTranslator(&translator);
    }
}

// The built-in icon is laid out as in an icon theme, one folder a size: FOLDER/48x48/NAME.png.
// Each is read as the PNG it is: a reader left free to find the format out loads every image
// plugin to ask it.
QIcon BuiltInIcon(const QString& folder, const QString& name) {
    QIcon icon;
    QDirIterator sizes(folder, QDir::Dirs | QDir::NoDotAndDotDot);
    while (sizes.hasNext()) {
        QImageReader png(sizes.next() + QLatin1Char('/') + name + QStringLiteral(".png"), "PNG");
        png.setAutoDetectImageFormat(false);
        icon.addPixmap(QPixmap::fromImage(png.read()));
    }
    return icon;
}

// X11 takes the window's class from the application name and Wayland its app id from the
// desktop file name; both are read when the window is first shown.
void TakeIdentity(const ProjectDescriptor& project) {
    const QString entry = QString::fromLatin1(project.desktopEntry);
    QCoreApplication::setApplicationName(entry);
    QGuiApplication::setDesktopFileName(entry);
    QGuiApplication::setWindowIcon(BuiltInIcon(QString::fromLatin1(project.builtInIcons), entry));
}

// The icon theme's icon replaces the built-in one once the window has painted: reading a
// theme's index (hicolor's lists some 650 folders) takes longer than the rest of the start.
class ThemeIcon : public QObject {
public:
    ThemeIcon(QWidget& window, const char* name)
        : QObject(&window), name_(QString::fromLatin1(name)) {
        window.installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            QTimer::singleShot(0, this, [this] {
                const QIcon themed = QIcon::fromTheme(name_);
                if (!themed.availableSizes().isEmpty()) {
                    QGuiApplication::setWindowIcon(themed);
                }
                deleteLater();
            });
        }
        return false;
    }

private:
    QString name_;
};

} // namespace

RunningProgram::RunningProgram(const ProjectDescriptor& project, StartupForm form,
                               FatalReporter report, Ending end)
    : window_(std::move(form.window)), controls_(*window_, form.named),
      dispatcher_(*window_, controls_, std::move(report), std::move(end)) {
    TakeIdentity(project);
    LoadToolkitTexts(toolkitTexts_, project.language);
    for (const EventBinding& binding : project.bindings) {
        dispatcher_.Bind(binding.button, binding.handler);
    }
    if (form.listener != nullptr) {
        dispatcher_.Listen(*form.listener);
    }
    new ThemeIcon(*window_, project.desktopEntry); // owned by the window
    window_->show();
    FocusFirstControl(*window_);
}

Launcher::Launcher(const ProjectDescriptor& project)
    : project_(project), guarded_(project.programName, ExitNoDisplay) {}

int Launcher::Run(StartupForm form) {
    std::optional<RunningProgram> program;
    try {
        program.emplace(project_, std::move(form), ShowFatalReport,
                        [](int code) { QCoreApplication::exit(code); });
    } catch (const RuntimeError& error) {
        platform::ShowLine(project_.programName, error.what());
        return ExitRuntimeError;
    }
    return guarded_.Run();
}

} // namespace runtime
