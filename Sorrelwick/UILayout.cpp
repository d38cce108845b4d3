/*
 * Fills a grid cell after cell through a cursor that each add moves on.
 */
#include "UILayout.h"

#include <algorithm>

// Clamped to 1, so with zero or fewer columns advance wraps after each cell.
UILayout::UILayout(QWidget* parent, int columns)
    : QGridLayout(parent)
    , m_columns(std::max(columns, 1))
{
}

UILayout::~UILayout() = default;

void UILayout::addWidget(QWidget* widget, int row, int column, Qt::Alignment alignment)
{
    moveCursor(row, column);
    QGridLayout::addWidget(widget, m_row, m_column, alignment);
    advance();
}

void UILayout::addItem(QLayoutItem* item, int row, int column)
{
    moveCursor(row, column);
    QGridLayout::addItem(item, m_row, m_column);
    advance();
}

void UILayout::addItem(QLayoutItem* item)
{
    addItem(item, -1, -1);
}

void UILayout::moveCursor(int row, int column)
{
    if (row != -1)
        m_row = row;
    if (column != -1)
        m_column = column;
}

void UILayout::advance()
{
    // With 3 columns, a cursor at column 2 goes to column 0 of the next row. A column set past the
    // last one also wraps at once.
    if (m_column >= m_columns - 1) {
        m_column = 0;
        ++m_row;
    } else {
        ++m_column;
    }
}
