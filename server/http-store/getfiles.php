<?php
// The files of the current folder, one a line: those with the extension
// "ext" (letter case ignored), or all when it is empty.
require __DIR__ . '/common.php';
$folder = current_folder();
$ext = query_text('ext');
$files = [];
foreach (folder_entries($folder) as $name) {
    if (!is_file($folder . '/' . $name)) {
        continue;
    }
    $dot = strrpos($name, '.');
    if ($ext === '' || ($dot !== false && strcasecmp(substr($name, $dot + 1), $ext) === 0)) {
        $files[] = $name;
    }
}
reply(array_merge(['1'], $files));
