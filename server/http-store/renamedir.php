<?php
// Renames a sub-folder; a folder or file of the new name makes it fail.
require __DIR__ . '/common.php';
$folder = current_folder();
$source = entry_arg($folder, 'dirname');
$target = entry_arg($folder, 'newname');
if (!is_dir($source)) {
    fail('Folder not found');
}
if (file_exists($target) || !@rename($source, $target)) {
    fail('Cannot rename the folder');
}
reply(['1']);
