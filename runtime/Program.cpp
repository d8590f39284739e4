#include "Program.h"

#include "FatalReport.h"

#include <QApplication>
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

} // namespace

Program::Program(const ProjectDescriptor& project, FatalReporter report, Ending end)
    : window_(project.createStartupForm()), controls_(*window_),
      dispatcher_(*window_, controls_, std::move(report), std::move(end)) {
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
