// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "runtime/Controls.h"

#include <map>
#include <string>
#include <vector>

// RecordingControls is a window stand-in. It keeps the controls' texts and logs every property
// operation in order, as "read TextX", "show Label2", "hide Label2", "text Textx1=3",
// "caption Label1=14".
class RecordingControls : public runtime::Controls {
public:
    std::map<runtime::Control, std::string> texts;
    std::map<runtime::Control, bool> visible;
    std::vector<std::string> log;

    // Type() sets what the user left in a field. It is not logged.
    void Type(runtime::Control field, std::string text) {
        texts.insert_or_assign(field, std::move(text));
    }

    std::string Text(runtime::Control field) override {
        log.push_back("read " + Name(field));
        return texts[field];
    }
    void SetText(runtime::Control field, const std::string& text) override {
        log.push_back("text " + Name(field) + "=" + text);
        texts[field] = text;
    }
    void SetCaption(runtime::Control label, const std::string& caption) override {
        log.push_back("caption " + Name(label) + "=" + caption);
        texts[label] = caption;
    }
    void SetVisible(runtime::Control label, bool shown) override {
        log.push_back((shown ? "show " : "hide ") + Name(label));
        visible[label] = shown;
    }

private:
    static std::string Name(runtime::Control control) { return std::string(control.name); }
};
