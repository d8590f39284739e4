#include "Program.h"

#include "FatalReport.h"

#include <QApplication>
#include <QDirIterator>
#include <QIcon>
#include <QLibraryInfo>
#include <QWidget>

#include <cstdlib>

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

// Qt's own translations, from the distribution; without them the toolkit's texts stay English.
void LoadToolkitTexts(QTranslator& translator, const char* language) {
    if (translator.load(QStringLiteral("qtbase_") + QLatin1String(language),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(&translator);
    }
}

// X11 takes the window's class from the application name and Wayland its app id from the
// desktop file name; both must be set before the window is first shown.
// The built-in icon is laid out as in an icon theme, one folder a size: FOLDER/48x48/NAME.png.
QIcon BuiltInIcon(const QString& folder, const QString& name) {
    QIcon icon;
    QDirIterator sizes(folder, QDir::Dirs | QDir::NoDotAndDotDot);
    while (sizes.hasNext()) {
        icon.addFile(sizes.next() + QLatin1Char('/') + name + QStringLiteral(".png"));
    }
    return icon;
}

// X11 takes the window's class from the application name and Wayland its app id from the
// desktop file name; both are read when the window is first shown.
void TakeIdentity(const ProjectDescriptor& project) {
    const QString entry = QString::fromLatin1(project.desktopEntry);
    QCoreApplication::setApplicationName(entry);
    QGuiApplication::setDesktopFileName(entry);
    QGuiApplication::setWindowIcon(
        QIcon::fromTheme(entry, BuiltInIcon(QString::fromLatin1(project.builtInIcons), entry)));
}

} // namespace

Program::Program(const ProjectDescriptor& project, FatalReporter report, Ending end)
    : window_(project.createStartupForm()), controls_(*window_),
      dispatcher_(*window_, controls_, std::move(report), std::move(end)) {
    TakeIdentity(project);
    LoadToolkitTexts(toolkitTexts_, project.language);
    for (const EventBinding& binding : project.bindings) {
        dispatcher_.Bind(binding.button, binding.handler);
    }
    window_->show();
    FocusFirstControl(*window_);
}

void RunProgram(const ProjectDescriptor& project) {
    int status = ExitNormal;
    {
        // Qt would take options from the command line; the program has none.
        static char name[] = "formulon";
        static char* arguments[] = {name, nullptr};
        int count = 1;
        QApplication application(count, arguments);
        Program program(project, ShowFatalReport, [](int code) { QCoreApplication::exit(code); });
        status = QApplication::exec();
    }
    std::exit(status);
}

} // namespace runtime
