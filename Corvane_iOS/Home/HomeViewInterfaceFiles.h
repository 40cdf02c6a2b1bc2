#pragma once
// The interface files of the home screen's section views, written as builders and named after
// their classes: "HomeMediaHeaderView", "MediaDetailHeaderView" and "HomeMediaFooterView".
// Idempotent; screens that register these views as supplementary views call it first.

void registerHomeViewInterfaceFiles();
