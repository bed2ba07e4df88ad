<?php
// Copies (move=1: moves) a file of the current folder into its sub-folder;
// a file of that name already there makes it fail.
require __DIR__ . '/common.php';
$folder = current_folder();
$name = name_arg('file');
$source = entry_path($folder, $name);
$target_folder = entry_arg($folder, 'subdir');
if (!is_file($source)) {
    fail('File not found');
}
if (!is_dir($target_folder)) {
    fail('Folder not found');
}
$target = entry_path($target_folder, $name);
if (file_exists($target)) {
    fail('File exists');
}
if (query_text('move') === '1') {
    if (!@rename($source, $target)) {
        fail('Cannot move the file');
    }
} else {
    // Copied under a hidden name first: nobody sees half a file.
    $copy = $target_folder . '/.' . bin2hex(random_bytes(6)) . '.copying';
    if (!@copy($source, $copy) || !@rename($copy, $target)) {
        @unlink($copy);
        fail('Cannot copy the file');
    }
}
reply(['1']);
