#pragma once
// Pages 4 "知识" and 5 "帮助": a row of radio buttons choosing a topic and a browser showing that
// topic's page of the help file.
#include <QObject>
#include <QString>
#include <string>
#include <vector>

class QGroupBox;
class QRadioButton;

namespace usws {
class MainWindow;
}

namespace usws::help {

class HelpBrowser;

struct Topic {
    const char* button;   // control name of the radio button
    const char* caption;  // its caption
    const char* page;     // page inside the help file
    int x;                // left edge in the group
};

const std::vector<Topic>& knowledgeTopics();
const std::vector<Topic>& helpTopics();

// One page's controls: the group of topic buttons and the browser. Each comment is the control's
// name (its objectName and accessible name).
struct HelpPageControls {
    QGroupBox* group = nullptr;          // 分组框1 / 分组框2
    HelpBrowser* browser = nullptr;      // 知识超文本浏览框 / 帮助超文本浏览框
    std::vector<QRadioButton*> topics;   // in the order of knowledgeTopics() / helpTopics()
};

struct HelpControls {
    HelpPageControls knowledge;          // page 4 "知识"
    HelpPageControls help;               // page 5 "帮助"
};

class HelpPages : public QObject {
    Q_OBJECT
public:
    // Builds both pages' groups and browsers on the main window's pages 4 and 5.
    explicit HelpPages(MainWindow& w);

    // Shows `page` of the help file at helpFile in that browser.
    static bool show(HelpBrowser* browser, const std::string& helpFile, const QString& page);

    // Page 4 or 5 became the current page: the help file is checked, then the first checked
    // button's page is shown (nothing new when no button is checked).
    void pageOpened(int index);

    const HelpControls& controls() const { return ui_; }

private:
    HelpPageControls build(int pageIndex, const char* groupName, const QString& groupCaption, int groupY,
                           const char* browserName, int browserY, int browserHeight, const std::vector<Topic>& topics);

    // The help file chosen when a page was last opened (HelpFile::fileToShow).
    std::string helpFile() const;

    MainWindow& w_;
    const HelpControls ui_;
    std::string helpFile_;
};

// Creates the pages' contents and connects them (once).
void attachHelpPages(MainWindow& w);

}  // namespace usws::help
