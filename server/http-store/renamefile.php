<?php
// Renames a file, replacing a file of the new name in one step.
require __DIR__ . '/common.php';
$folder = current_folder();
$source = entry_arg($folder, 'file');
$target = entry_arg($folder, 'newname');
if (!is_file($source)) {
    fail('File not found');
}
if (is_dir($target) || !@rename($source, $target)) {
    fail('Cannot rename the file');
}
reply(['1']);
