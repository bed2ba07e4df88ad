<?php
// The sub-folders of the current folder, one a line.
require __DIR__ . '/common.php';
$folder = current_folder();
$dirs = [];
foreach (folder_entries($folder) as $name) {
    if (is_dir($folder . '/' . $name)) {
        $dirs[] = $name;
    }
}
reply(array_merge(['1'], $dirs));
