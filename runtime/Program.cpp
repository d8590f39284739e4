// SPDX-License-Identifier: GPL-3.0-or-later
#include "Program.h"

#include "FatalReport.h"

#include <QApplication>
#include <QByteArray>
#include <QDirIterator>
#include <QEvent>
#include <QIcon>
#include <QImageReader>
#include <QLibraryInfo>
#include <QList>
#include <QPixmap>
#include <QTimer>
#include <QWidget>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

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

// The display of a platform (as QT_QPA_PLATFORM names it; empty: any) in the user's words:
// X11's DISPLAY, Wayland's WAYLAND_DISPLAY, or the platform itself.
QByteArray DisplaysOf(const QByteArray& platform) {
    const QByteArray x11 = qgetenv("DISPLAY");
    const QByteArray wayland = qgetenv("WAYLAND_DISPLAY");
    QList<QByteArray> tried;
    if (platform.isEmpty() ? !x11.isEmpty() || wayland.isEmpty() : platform.startsWith("xcb")) {
        tried.append(x11.isEmpty() ? "X11: переменная DISPLAY не задана" : "X11 «" + x11 + "»");
    }
    if (platform.isEmpty() ? !wayland.isEmpty() : platform.startsWith("wayland")) {
        // Wayland's own default when the variable is not set.
        tried.append("Wayland «" + (wayland.isEmpty() ? QByteArray("wayland-0") : wayland) + "»");
    }
    if (tried.isEmpty()) {
        tried.append("платформы «" + platform + "»");
    }
    return tried.join("; ");
}

// While the application object opens the display, the toolkit's messages are held back. When
// it cannot open one, the toolkit ends the program with a fatal message of its own; that ends
// here instead, with one line that says which display was tried and ExitNoDisplay. When it
// can, the held messages are passed on as they came.
class DisplayOpening {
public:
    DisplayOpening() : previous_(qInstallMessageHandler(&Hold)) { current_ = this; }
    ~DisplayOpening() {
        current_ = nullptr;
        qInstallMessageHandler(previous_);
        for (const Held& message : held_) {
            const QMessageLogContext context(nullptr, 0, nullptr, message.category.constData());
            qt_message_output(message.type, context, message.text);
        }
    }
    DisplayOpening(const DisplayOpening&) = delete;
    DisplayOpening& operator=(const DisplayOpening&) = delete;

private:
    struct Held {
        QtMsgType type;
        QByteArray category;
        QString text;
    };

    static void Hold(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        if (type == QtFatalMsg) {
            std::fprintf(stderr, "formulon: не удалось открыть дисплей %s.\n",
                         DisplaysOf(qgetenv("QT_QPA_PLATFORM")).constData());
            std::fflush(stderr);
            std::_Exit(ExitNoDisplay);
        }
        if (current_ != nullptr) {
            current_->held_.push_back({type, QByteArray(context.category), text});
        }
    }

    static inline DisplayOpening* current_ = nullptr;
    QtMessageHandler previous_;
    std::vector<Held> held_;
};

// The line said when the display goes away while the window is open; set while the event loop
// runs. The toolkit then ends the process with exit(1) from inside the loop, which is the only
// way the process can end while the loop still runs: every ending of the program's own leaves
// the loop first.
QByteArray lostDisplayLine;

void EndOnLostDisplay() {
    if (!lostDisplayLine.isEmpty()) {
        std::fputs(lostDisplayLine.constData(), stderr);
        std::fflush(stderr);
        std::_Exit(ExitNoDisplay);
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

Program::Program(const ProjectDescriptor& project, FatalReporter report, Ending end)
    : window_(project.createStartupForm()), controls_(*window_),
      dispatcher_(*window_, controls_, std::move(report), std::move(end)) {
    TakeIdentity(project);
    LoadToolkitTexts(toolkitTexts_, project.language);
    for (const EventBinding& binding : project.bindings) {
        dispatcher_.Bind(binding.button, binding.handler);
    }
    new ThemeIcon(*window_, project.desktopEntry); // owned by the window
    window_->show();
    FocusFirstControl(*window_);
}

void RunProgram(const ProjectDescriptor& project) {
    int status = ExitNormal;
    {
        // Qt would take options from the command line; none of them reach it (main() has
        // answered --help and --version already, and every other argument is ignored).
        static char name[] = "formulon";
        static char* arguments[] = {name, nullptr};
        int count = 1;
        std::optional<DisplayOpening> opening(std::in_place);
        QApplication application(count, arguments);
        opening.reset();
        Program program(project, ShowFatalReport, [](int code) { QCoreApplication::exit(code); });
        lostDisplayLine = "formulon: соединение с дисплеем " +
                          DisplaysOf(QGuiApplication::platformName().toUtf8()) + " потеряно.\n";
        std::atexit(EndOnLostDisplay);
        status = QApplication::exec();
        lostDisplayLine.clear();
    }
    std::exit(status);
}

} // namespace runtime
