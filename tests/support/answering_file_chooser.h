#ifndef BRIMLOCK_TESTS_ANSWERING_FILE_CHOOSER_H
#define BRIMLOCK_TESTS_ANSWERING_FILE_CHOOSER_H

// A test double of the folder and file choosers: answers each request with the next prepared path (an
// empty answer, or none left, cancels) and records what was asked. Installed for its lifetime.
#include <deque>
#include <vector>

#include "controls/filechooser.h"

class AnsweringFileChooser : public FileChooser {
public:
    struct Asked {
        bool folder;
        Request request;
    };

    std::deque<wxString> answers;
    std::vector<Asked> asked;

    AnsweringFileChooser() { previous = FileChooser::Install(this); }
    ~AnsweringFileChooser() override { FileChooser::Install(previous); }

    bool ChooseFolder(const Request& request, wxString& path) override { return Answer(true, request, path); }
    bool ChooseFile(const Request& request, wxString& path) override { return Answer(false, request, path); }

private:
    bool Answer(bool folder, const Request& request, wxString& path)
    {
        asked.push_back({folder, request});
        if (answers.empty())
            return false;
        path = answers.front();
        answers.pop_front();
        return !path.empty();
    }

    FileChooser* previous = nullptr;
};

#endif
