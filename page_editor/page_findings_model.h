#pragma once

#include <QAbstractListModel>
#include <vector>

#include "page_findings.h"

// The findings of the page on show as rows of a list: one row a finding,
// in the check's words and numbered by the text box's lines. Unknown words
// come after the losses; when there are no losses, a row saying the page
// loses nothing comes first.
class PageFindingsModel : public QAbstractListModel {
    Q_OBJECT
  public:
    // The box's line of a row, from 1; 0 for none. Where on the line a
    // finding stands is no data of the rows (findingAt gives it): typing
    // moves it at every keystroke, and the rows would be painted again
    // though they read the same.
    static constexpr int LineRole = Qt::UserRole;

    using QAbstractListModel::QAbstractListModel;

    // The page's findings (grave::boxFindings) as rows: its losses, then its
    // unknown words. Returns false, and leaves the rows alone, when nothing
    // changed.
    bool setFindings(const grave::PageFindings& page);
    // The findings of the rows, in their order.
    const std::vector<grave::Finding>& findings() const { return findings_; }
    // The finding of `row`, or nullptr for the row of a clean page.
    const grave::Finding* findingAt(int row) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

  private:
    // The row of the first finding: 1 below the no-losses row.
    int firstRow() const;

    std::vector<grave::Finding> findings_;
};
