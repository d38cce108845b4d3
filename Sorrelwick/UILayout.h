#pragma once

#include "SorrelwickGlobal.h"

#include <QGridLayout>

// A grid filled cell by cell, row after row: each widget or item goes into
// the cell at the cursor, which then moves to the next column, or to the
// first column of the next row after the last one.
class SORRELWICK_EXPORT UILayout : public QGridLayout
{
    Q_OBJECT
public:
    UILayout(QWidget* parent, int columns);
    ~UILayout() override;

    // A row or column other than -1 first moves the cursor there.
    void addWidget(QWidget* widget, int row = -1, int column = -1, Qt::Alignment alignment = Qt::Alignment());
    void addItem(QLayoutItem* item, int row, int column = -1);
    // At the cursor; QLayout::addWidget(QWidget*) lands here as well.
    void addItem(QLayoutItem* item) override;

    int currentRow() const { return m_row; }
    int currentColumn() const { return m_column; }

private:
    void moveCursor(int row, int column);
    void advance();

    int m_row = 0;
    int m_column = 0;
    int m_columns = 1;
};
